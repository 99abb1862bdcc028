// What `import` makes of an input, its bytes handed over in blocks as they are read: a table
// that export wrote (read whole, it is small) or a measurement text (read line by line, so
// that a file of a million points is never held whole).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/response_import.h"
#include "cli/text_fields.h"
#include "model/measurement_set.h"

namespace mirto::cli {

struct ImportedSet {
  MeasurementSet set;
  bool fromTable = false;          // a table that export wrote: the set's title and texts are its own
  std::vector<std::string> notes;  // how bands were taken, for standard error
  std::string summary;             // what was read: points and range, or the table
};

class ImportInput {
 public:
  explicit ImportInput(const ImportOptions& options);
  // ImportRefusal where the bytes so far show that the input cannot be taken.
  void take(std::string_view block);
  ImportedSet finish();

 private:
  enum class Kind { Undecided, Table, Measurement };
  void decide();
  void takeMeasurement(std::string_view block);

  ImportOptions options_;
  Kind kind_ = Kind::Undecided;
  std::string held_;  // the beginning until its kind is known; a table whole
  LineSplitter lines_;
  ResponseReader reader_;
};

// The set of a whole input's bytes, as import takes it.
ImportedSet importBytes(std::string_view bytes, const ImportOptions& options = {});

}  // namespace mirto::cli
