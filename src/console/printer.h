// The printer: lines collected into one job, sent to the system's print spooler.
#pragma once

#include <string_view>

#include "console/console.h"

namespace mirto {

// As printText, for an 80-column printer line.
void printerText(Console& console, std::string_view text, Place where = Place::PrinterText);
// Carriage return and line feed to the printer.
void printerEndLine(Console& console);
// Sends the lines collected so far as one job to the default printer. Error 24 when no
// scheduler or destination answers, 57 when the job is refused or cannot be written.
void flushPrinter(Console& console, Place where = Place::PrinterJob);

}  // namespace mirto
