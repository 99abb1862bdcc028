/*
 * Writes the title and the responses as a ruled table to the file the caller opened, then closes
 * it; mantissas and printed text lines are left out.
 */
#include "files/tabular_report.h"

#include "console/storage/files.h"

namespace mirto {

void writeTabularReport(Console& console, const MeasurementSet& set, Place where) {
  auto writeLine = [&](std::string_view text) {
    writeField(console, text, where);
    endFileLine(console, where);
  };
  writeLine("Tabular Frequency Response Chart");
  // No line end here, so the title follows on the same line.
  writeField(console, "Equipment Tested :", where);
  writeLine(set.title);
  writeLine("Frequency          Response");
  writeLine(REPORT_RULE);
  for (int b = 1; b <= BAND_COUNT; ++b) {
    writeField(console, band(b).label, where);
    printZone(console, where);
    writeField(console, set.response(b), where);
    endFileLine(console, where);
  }
  writeLine(REPORT_RULE);
  closeFile(console, where);
}

}  // namespace mirto
