// The program's own data file: 30 lines that keep one measurement set between runs.
//
//   line 1      "[MIRTODATA]", the date and the time of writing, each in its print zone
//   line 2      the title
//   lines 3-15  one band each: its mantissa, then its response from the next print zone
//   lines 16-30 the printed text lines
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "model/measurement_set.h"

namespace mirto {

inline constexpr std::string_view DATA_MARKER = "[MIRTODATA]";

// Writes the 30 lines to file number 1, open for output, and closes it.
void writeDataFile(Console& console, const MeasurementSet& set, Place where = Place::SaveWriteData);

// The first item of file number 1, open for input: for a data file the whole of line 1.
std::string readDataHeader(Console& console, Place where = Place::LoadReadHeader);
// True when the header begins with the marker, byte for byte.
bool hasDataMarker(std::string_view header);
// Characters 15 to 24 and 29 to 36 of the header; shorter, or empty, for a shorter header.
std::string headerDate(std::string_view header);
std::string headerTime(std::string_view header);

// Reads lines 2 to 30 of file number 1 into the set, field by field, and closes the file.
void readDataBody(Console& console, MeasurementSet& set, Place where = Place::LoadReadBody);

}  // namespace mirto
