// The place numbers that a fatal error's message names after "at pgm-ctr:". One fixed number
// per place in the program that can fail; each group of the program has its own hundred.
// The numbers are what a user quotes when reporting a fault: never renumber an entry.
#pragma once

namespace mirto {

enum class Place : int {
  // Text screen and keyboard
  MoveCursor = 101,
  RepeatChar = 102,

  // Numbers and line input
  TextValue = 201,
  LeftText = 202,
  MidText = 203,
  InputNumber = 204,

  // Files and clock
  OpenFile = 301,
  WriteFile = 302,
  ReadFile = 303,
  CloseFile = 304,
  ListFiles = 305,

  // Graphics and printer
  DrawLine = 401,
  PrinterText = 402,
  PrinterJob = 403,

  // Save and load screens
  SaveOpenFile = 601,
  SaveWriteData = 602,
  SaveWriteReport = 603,
  LoadListFiles = 611,
  LoadOpenFile = 612,
  LoadReadHeader = 613,
  LoadReadBody = 614,

  // Response chart
  ChartPrintout = 701,
  ChartPrintoutJob = 702,
};

}  // namespace mirto
