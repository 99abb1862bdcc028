// The column title line of a measurement text (the last line before its rows of numbers), read
// for what each column holds: measurement programs write a level beside its phase, group delay
// or impedance, and say which is which only there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirto::cli {

enum class ColumnKind { Frequency, Level, Phase, GroupDelay, Impedance };

struct ColumnTitle {
  std::string text;  // as the file wrote it, without quotes and blanks at its ends
  ColumnKind kind = ColumnKind::Level;
};

// The titles of `line` (a comment's mark and blanks before it left out), split at the rows'
// `separator`: ';', '\t', ',' or 0 for runs of blanks, where a unit in brackets belongs to the
// word before it ("Frequency (Hz)") and, failing that, runs of two or more blanks part the
// titles. Empty where the titles cannot be one for each of the row's `columns` (nor of its
// `numbers` leading numbers).
std::vector<ColumnTitle> columnTitles(std::string_view line, char separator, std::size_t columns, std::size_t numbers);

// What a title names: a phase ("Phase", "deg", "°"), a group delay ("Group delay", "GD"), an
// impedance ("Ohm", "Impedance", "Ω", "|Z|"), a frequency ("Frequency", "Hz"); a level otherwise.
ColumnKind titleKind(std::string_view title);

// True where the frequency column's title gives kilohertz.
bool namesKilohertz(std::string_view title);

// True where a text speaks of ohms or impedance.
bool namesImpedance(std::string_view text);

}  // namespace mirto::cli
