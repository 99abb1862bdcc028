// The printer: lines collected into one job, sent to the system's print spooler.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace mirto {

inline constexpr int PRINTER_COLUMNS = 80;

// As printText, for an 80-column printer line: a line end first when the text would not fit
// on the current line, and a line end after every character written into column 80.
void printerText(Console& console, std::string_view text, Place where = Place::PrinterText);
// Carriage return and line feed to the printer; the printer's column back to the start.
void printerEndLine(Console& console);
// Sends the lines collected so far as one job to the printer and starts a new one. Error 24
// when no scheduler answers, 57 when there is no such destination, its queue is stopped, or
// the job is refused or cannot be written; the error's detail names the destination and gives
// the scheduler's reason. Nothing is sent when nothing was collected.
void flushPrinter(Console& console, Place where = Place::PrinterJob);

// Sends `document` (CP437 text) as one plain-text job in UTF-8 to the destination `lp` would
// use (LPDEST, else PRINTER, else the default); the same errors as flushPrinter. For
// everything the program writes to a printer device. The screen is shown first, since the
// scheduler may keep it waiting; every wait is bounded, and Ctrl+Break during it ends the
// program.
void printDocument(Console& console, std::string_view document, Place where);

// The document as the printer gets it: CP437 characters as UTF-8, line ends as line feeds,
// other control codes unchanged.
std::string printableText(std::string_view document);

// Sends `document`, already in `format` (a MIME type such as "application/pdf"), as one job
// to the destination printDocument uses, with the same errors and the same bounded waits.
// Gives the name of the queue that took it.
std::string sendPrintJob(Console& console, std::string_view document, const char* format, Place where);

}  // namespace mirto
