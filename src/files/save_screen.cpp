/*
 * Asks for a file type, a name and a confirmation, then opens the file and hands over to one of
 * two writers, which closes it when done. The answers pass between the steps in the dialog state.
 * A failure in opening or writing is shown on the screen, and control then returns to the caller.
 */
#include "files/save_screen.h"

#include "console/storage/files.h"
#include "console/line_input.h"
#include "files/data_file.h"
#include "files/screen_file_errors.h"
#include "files/tabular_report.h"

namespace mirto {

namespace {

bool isTabularKey(const std::string& key) { return key == "T" || key == "t"; }
bool isProgramKey(const std::string& key) { return key == "P" || key == "p"; }

// Asks for the type, the name and the confirmation until the user confirms. False when the
// type key is none of the four letters: the menu comes back and nothing is written.
bool chooseTypeAndName(Console& console, DialogState& dialog) {
  // Any key but yes at the confirmation starts again from the type menu; no file has been opened
  // by then.
  do {
    clearScreen(console);
    printAt(console, 1, 1, "Save Data to File");
    printAt(console, 2, 1, "File Types:");
    printAt(console, 3, 12, "T)abular Ascii");
    printAt(console, 4, 12, "P)rogram Specific");
    printAt(console, 6, 1, "Enter Output File Type");
    dialog.lastKey = readKey(console);
    // Kept apart from lastKey, which the confirmation key overwrites before saveSteps picks the
    // writer.
    dialog.fileTypeKey = dialog.lastKey;
    if (isTabularKey(dialog.fileTypeKey)) {
      printAt(console, 2, 12, "Tabular");
    } else if (isProgramKey(dialog.fileTypeKey)) {
      printAt(console, 2, 12, "Program Specific");
    } else {
      return false;
    }
    // The menu goes blank before the name is asked, because the prompt reuses row 3.
    printAt(console, 3, 12, repeatChar(14, ' '));
    printAt(console, 4, 12, repeatChar(18, ' '));
    printAt(console, 6, 1, repeatChar(22, ' '));
    moveCursor(console, 3, 1);
    dialog.fileName = inputLine(console, "Enter File Name with Extension :");
    printAt(console, 3, 1, repeatChar(70, ' '));
    printAt(console, 3, 1, "Output File Name :", dialog.fileName);
    printAt(console, 10, 1, "Is this information Correct (Y/N)");
    dialog.lastKey = readKey(console);
  } while (!isYesKey(dialog.lastKey));
  return true;
}

void saveSteps(Console& console, const MeasurementSet& set, DialogState& dialog) {
  if (!chooseTypeAndName(console, dialog)) return;
  printAt(console, 10, 1, repeatChar(78, ' '));
  printAt(console, 6, 1, "Opening File :", dialog.fileName);
  openFile(console, dialog.fileName, "O", Place::SaveOpenFile);
  printAt(console, 8, 1, "Writing Data to File");
  if (isTabularKey(dialog.fileTypeKey)) {
    writeTabularReport(console, set, Place::SaveWriteReport);
  } else {
    // Only the T and P keys get past chooseTypeAndName, so this branch means P or p.
    writeDataFile(console, set, Place::SaveWriteData);
  }
}

}  // namespace

void saveScreen(Console& console, const MeasurementSet& set, DialogState& dialog) {
  // The list must name each place saveSteps passes on: a file error at an unlisted place is
  // rethrown and ends the program.
  runReportingFileErrors(console, dialog, {Place::SaveOpenFile, Place::SaveWriteData, Place::SaveWriteReport},
                         [&] { saveSteps(console, set, dialog); });
}

}  // namespace mirto
