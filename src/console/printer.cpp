// Stand-in until the printer is built.
#include "console/printer.h"

namespace mirto {

void printerText(Console& console, std::string_view text, Place) { console.printer.job += text; }
void printerEndLine(Console& console) { console.printer.job += "\r\n"; }
void flushPrinter(Console& console, Place) { console.printer.job.clear(); }

}  // namespace mirto
