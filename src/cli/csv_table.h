// The measurement set as a CSV table (RFC 4180, UTF-8, LF), and back.
//
//   band,frequency_hz,response_db
//   1,31.5,-2.5                       one row per band: number, Hz, dB
//   ...
//   "# title: Test amplifier, left"   the title and the 15 printed-text lines as comment
//   # text 1: First printed line      lines of one field each
//   ...
//
// Numbers are the shortest decimals that read back to the stored singles; texts are the CP437
// texts in UTF-8, a line quoted where RFC 4180 needs it or where a blank at its end would
// otherwise be lost. Tables of the former layout, with a fourth column for the texts
// (`title,,,TEXT`, `text 1,,,TEXT`), are read too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/response_import.h"
#include "model/measurement_set.h"

namespace mirto::cli {

inline constexpr std::string_view CSV_HEADER = "band,frequency_hz,response_db";
inline constexpr std::string_view FORMER_CSV_HEADER = "band,frequency_hz,response_db,text";

std::string exportCsv(const MeasurementSet& set);

// One record of a CSV text: its fields unquoted (blanks kept), and the line it starts on.
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};
// The records of `text`, split at `separator`, with CR LF, LF or CR line ends; blank lines
// are left out. ImportRefusal for a quote that is never closed.
std::vector<CsvRecord> splitCsv(std::string_view text, char separator);

// True when the first line is the table's header, as exportCsv wrote it or as a spreadsheet
// saves it (quoted, or with semicolons between the fields).
bool isExportedTable(std::string_view text);

// The set of a table that exportCsv wrote, after any spreadsheet has re-saved it. The
// mantissas follow from the frequencies. ImportRefusal naming the line of a row that does not
// fit.
MeasurementSet importExportedTable(std::string_view text);

}  // namespace mirto::cli
