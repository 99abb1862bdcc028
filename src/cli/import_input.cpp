/*
 * Sorts an input by its first bytes into a table of export or a measurement text, and makes an
 * ImportedSet of either. Bytes gather in held_ until decide() settles kind_, which does not change
 * afterwards. A table keeps gathering there and is parsed in finish(); a measurement flows through
 * lines_ into reader_ line by line. take() may be called for many blocks, and finish() comes once,
 * after the last.
 */
#include "cli/import_input.h"

#include "cli/csv_table.h"
#include "files/data_file.h"

namespace mirto::cli {

namespace {

// A table is read whole; no table export writes comes near this.
constexpr std::size_t LARGEST_TABLE = 1 << 20;
// The beginning that tells a table, a data file or a text of another encoding from a
// measurement: the first line, or this much of it.
constexpr std::size_t ENOUGH_TO_DECIDE = 4096;

bool holdsLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Passes one line on from the splitter. An over-long line is only announced to the reader, without
// its text.
void takeLine(ResponseReader& reader, std::string_view line, bool overLong) {
  if (overLong) reader.takeOverLongLine();
  else reader.takeLine(line);
}

}  // namespace

ImportInput::ImportInput(const ImportOptions& options) : options_(options), reader_(options) {}

void ImportInput::take(std::string_view block) {
  if (kind_ == Kind::Measurement) {
    takeMeasurement(block);
    return;
  }
  held_.append(block);
  if (kind_ == Kind::Table) {
    if (held_.size() > LARGEST_TABLE) throw ImportRefusal{0, "a table of export larger than 1 MiB"};
    return;
  }
  // A first block such as "band,frequ" cannot be judged yet, so it waits for a line end, or for
  // 4096 bytes where none comes.
  if (holdsLineEnd(held_) || held_.size() >= ENOUGH_TO_DECIDE) decide();
}

void ImportInput::decide() {
  // Tested before the NUL check, so that a data file gets its own message whatever bytes its first
  // line holds.
  if (hasDataMarker(held_)) throw ImportRefusal{0, "is a MIRTO data file already"};
  std::string_view start = std::string_view(held_).substr(0, ENOUGH_TO_DECIDE);
  start = start.substr(0, start.find_first_of("\r\n"));
  // The two prefixes are the UTF-16 byte order marks, little and big endian. UTF-16 without a mark
  // shows by its NULs, since each ASCII character is stored with a zero byte.
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") || start.find('\0') != std::string_view::npos) {
    throw ImportRefusal{0, "holds NUL bytes, as UTF-16 text does: save it as UTF-8 or ASCII text"};
  }
  if (isExportedTable(held_)) {
    kind_ = Kind::Table;
    return;
  }
  kind_ = Kind::Measurement;
  std::string beginning;
  // All bytes held so far, not just the first line, are moved out and replayed as the first block;
  // held_ stays empty from here on.
  beginning.swap(held_);
  takeMeasurement(beginning);
}

void ImportInput::takeMeasurement(std::string_view block) {
  lines_.take(block, [&](std::string_view line, bool overLong) { takeLine(reader_, line, overLong); });
}

ImportedSet ImportInput::finish() {
  // An input that ended without a line end and below 4096 bytes, an empty one included, is still
  // undecided here.
  if (kind_ == Kind::Undecided) decide();
  ImportedSet imported;
  if (kind_ == Kind::Table) {
    imported.set = importExportedTable(held_);
    imported.fromTable = true;
    imported.summary = "a table of export";
    return imported;
  }
  // The last line may have no line end, so the splitter must hand it over before the reader
  // finishes.
  lines_.finish([&](std::string_view line, bool overLong) { takeLine(reader_, line, overLong); });
  const Measurement measurement = reader_.finish();
  BandLevels levels = bandLevels(measurement, options_);
  fillBandMantissas(imported.set);
  imported.set.responses = levels.levels;
  imported.notes = measurement.notes;
  imported.notes.insert(imported.notes.end(), levels.notes.begin(), levels.notes.end());
  const std::string& unit = measurement.unit;
  imported.summary = std::to_string(measurement.points.size()) + " points, " + measurement.lowest + " " + unit +
                     " to " + measurement.highest + " " + unit;
  // The curve is named only where there was a choice, as in ", curve 2 of 3".
  if (measurement.curves > 1) {
    imported.summary += ", curve " + std::to_string(options_.column) + " of " + std::to_string(measurement.curves);
  }
  imported.summary += columnsRead(measurement.curves, measurement.curveTitles, measurement.skipped);
  return imported;
}

ImportedSet importBytes(std::string_view bytes, const ImportOptions& options) {
  ImportInput input(options);
  input.take(bytes);
  return input.finish();
}

}  // namespace mirto::cli
