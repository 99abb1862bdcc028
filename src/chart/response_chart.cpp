#include "chart/response_chart.h"

#include "chart/chart_curve.h"
#include "chart/chart_grid.h"
#include "console/graphics.h"
#include "console/printer.h"

namespace mirto {

namespace {

bool isPrinterPlace(Place place) { return place == Place::ChartPrintout || place == Place::ChartPrintoutJob; }

// A printer that fails does not end the program: its message and what it means go on row 25,
// below the grid, over a blanked row, and the next key returns to the menu. Where the meaning
// names a queue and its reason and so needs the whole row, the message goes on row 24 above
// it; the chart is left at the next key anyway.
void showPrinterError(Console& console, DialogState& dialog, const FatalError& error) {
  std::string message = fatalErrorMessage(error);
  std::string notice = recoveredErrorNotice(error);
  // One column short of the row: filling column 80 would end the line and scroll the chart.
  const std::size_t width = SCREEN_COLUMNS - 1;
  if (message.size() + notice.size() <= width) {
    notice.insert(0, message);
  } else {
    message.resize(width, ' ');
    moveCursor(console, SCREEN_ROWS - 1, 1);
    printText(console, message);
  }
  notice.resize(width, ' ');
  moveCursor(console, SCREEN_ROWS, 1);
  printText(console, notice);
  dialog.lastKey = readKey(console);
}

}  // namespace

void sendPrintout(Console& console, const MeasurementSet& set) {
  for (int line = 1; line <= PRINTED_TEXT_LINES; ++line) {
    printerText(console, set.text(line), Place::ChartPrintout);
    printerEndLine(console);
  }
  flushPrinter(console, Place::ChartPrintoutJob);
}

void drawResponseChart(Console& console, const MeasurementSet& set) {
  clearScreen(console);
  setScreenMode(console, DisplayMode::Graphics);
  drawChartGrid(console);
  drawChartLabels(console);
  drawChartHeading(console, set.title);
  drawResponseCurve(console, set);
}

void prepareResponseChart(Console& console, const MeasurementSet& set) {
  prepareScreen(console, [set](Console& ahead) { drawResponseChart(ahead, set); });
}

void showResponseChart(Console& console, const MeasurementSet& set, DialogState& dialog) {
  drawResponseChart(console, set);
  dialog.lastKey = readKey(console);
  if (dialog.lastKey != "P" && dialog.lastKey != "p") return;
  try {
    sendPrintout(console, set);
  } catch (const FatalError& error) {
    if (!isPrinterPlace(error.place())) throw;
    showPrinterError(console, dialog, error);
  }
}

}  // namespace mirto
