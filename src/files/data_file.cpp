/*
 * Writes a measurement set to file number 1 and reads it back in the same order, so a layout
 * change on one side needs the same change on the other. The caller opens the file; when reading,
 * the header must be taken before the body.
 */
#include "files/data_file.h"

#include "console/storage/files.h"
#include "console/line_input.h"

namespace mirto {

void writeDataFile(Console& console, const MeasurementSet& set, Place where) {
  writeField(console, DATA_MARKER, where);
  printZone(console, where);
  writeField(console, currentDate(console), where);
  printZone(console, where);
  writeField(console, currentTime(console), where);
  endFileLine(console, where);

  writeField(console, set.title, where);
  endFileLine(console, where);

  for (int b = 1; b <= BAND_COUNT; ++b) {
    writeField(console, set.mantissa(b), where);
    printZone(console, where);
    writeField(console, set.response(b), where);
    endFileLine(console, where);
  }

  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) {
    writeField(console, set.text(n), where);
    endFileLine(console, where);
  }
  closeFile(console, where);
}

std::string readDataHeader(Console& console, Place where) { return readTextItem(console, where); }

bool hasDataMarker(std::string_view header) {
  return leftText(header, static_cast<int>(DATA_MARKER.size())) == DATA_MARKER;
}

// Print zones are 14 columns wide, so the date in the second starts at column 1 + 14 = 15 and the
// time in the third at 1 + 28 = 29.
std::string headerDate(std::string_view header) { return midText(header, 15, 10); }

std::string headerTime(std::string_view header) { return midText(header, 29, 8); }

// A failure midway leaves the set partly filled, which is why loadSteps passes a copy.
void readDataBody(Console& console, MeasurementSet& set, Place where) {
  set.title = readLine(console, where);
  for (int b = 1; b <= BAND_COUNT; ++b) {
    set.mantissa(b) = readNumberItem(console, where);
    set.response(b) = readNumberItem(console, where);
  }
  for (int n = 1; n <= PRINTED_TEXT_LINES; ++n) set.text(n) = readLine(console, where);
  closeFile(console, where);
}

}  // namespace mirto
