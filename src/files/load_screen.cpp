#include "files/load_screen.h"

#include "console/storage/files.h"
#include "console/line_input.h"
#include "files/data_file.h"
#include "files/screen_file_errors.h"

namespace mirto {

namespace {

void printLine(Console& console, std::string_view text, std::string_view more = {}) {
  printText(console, text);
  if (!more.empty()) printText(console, more);
  endLine(console);
}

// Lists the data files and asks for a name until the file named carries the marker; the file
// is left open after its header.
void chooseDataFile(Console& console, DialogState& dialog) {
  for (;;) {
    clearScreen(console);
    printLine(console, "Load Data");
    listFiles(console, "*.dat", Place::LoadListFiles);
    endLine(console);
    dialog.fileName = inputLine(console, "Enter File to Load ");
    openFile(console, dialog.fileName, "I", Place::LoadOpenFile);
    dialog.loadedHeader = readDataHeader(console, Place::LoadReadHeader);
    if (hasDataMarker(dialog.loadedHeader)) return;
    printLine(console, dialog.fileName, " is not a MIRTO Data file.");
    dialog.lastKey = readKey(console);
    closeFile(console);
  }
}

void loadSteps(Console& console, MeasurementSet& set, DialogState& dialog) {
  chooseDataFile(console, dialog);
  printLine(console, "Date of Test :", headerDate(dialog.loadedHeader));
  printLine(console, "Time of Test :", headerTime(dialog.loadedHeader));
  // The set changes only once the whole file has been read.
  MeasurementSet loaded = set;
  readDataBody(console, loaded, Place::LoadReadBody);
  set = loaded;
  // On the row the layout leaves empty: without a word the wait looks like a hang.
  printText(console, "Press any key.");
  dialog.lastKey = readKey(console);
}

}  // namespace

void loadScreen(Console& console, MeasurementSet& set, DialogState& dialog) {
  runReportingFileErrors(console, dialog,
                         {Place::LoadListFiles, Place::LoadOpenFile, Place::LoadReadHeader, Place::LoadReadBody},
                         [&] { loadSteps(console, set, dialog); });
}

}  // namespace mirto
