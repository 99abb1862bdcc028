// Reading: lines and items of file number 1. Every loop here ends: a line that has not ended
// after MAX_FILE_LINE_BYTES ends there, and Ctrl+Break is looked at before every read but the
// one made with the open, which cannot wait.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "console/storage/files_internal.h"
#include "console/number_format.h"
#include "console/short_decimal.h"

namespace mirto {

namespace {

using namespace file_parts;

constexpr std::size_t READ_AHEAD_BYTES = 64 * 1024;
// Room for a small regular file whole, with some to spare: a regular file may hold more than its
// size tells (those of /proc tell 0).
constexpr std::size_t SMALLEST_READ_AHEAD = 4096;
// What peekByte gives where a line has run to its bound: it ends the line like a line end.
constexpr int LINE_CUT = 256;

OpenFile& inputFile(Console& console, Place where) {
  if (!console.file || console.file->output) raiseError(ErrorNumber::AccessDenied, where);
  return *console.file;
}

// Bytes are read straight into it: it is never cleared first.
void makeBuffer(OpenFile& file, std::size_t size) {
  file.buffer = std::make_unique_for_overwrite<char[]>(size);
  file.bufferSize = size;
}

std::size_t readAheadSize(const OpenFile& file) {
  if (!file.sizeAtOpen) return READ_AHEAD_BYTES;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(*file.sizeAtOpen + 1, SMALLEST_READ_AHEAD, READ_AHEAD_BYTES));
}

// A regular file that has given as many bytes as it had when its size was asked, in a read that
// left room in the buffer, is at its end: one more read would give nothing. Bytes added after
// that read are as if added after the end was seen; a file that grew before it is read on.
bool readToSizeAtOpen(const OpenFile& file, std::size_t got) {
  return file.sizeAtOpen && got < file.bufferSize && file.bytesRead == *file.sizeAtOpen;
}

// Read once with the open, the file is asked what it is only when it is read on: its size
// tells whether that first read was all of it, and the read-ahead grows to what it holds.
void takeStatusAfterReadAhead(OpenFile& file, Place where) {
  file.statusPending = false;
  takeStatusOfInput(file, where);
  file.readToSize = readToSizeAtOpen(file, file.bufferEnd);
  if (file.bufferSize < readAheadSize(file)) makeBuffer(file, readAheadSize(file));
}

void fillBuffer(Console& console, OpenFile& file, Place where) {
  if (file.statusPending) takeStatusAfterReadAhead(file, where);
  file.bufferStart = 0;
  file.bufferEnd = 0;
  if (file.device == FileDevice::Null || file.readToSize) {
    file.atEnd = true;
  } else if (file.device == FileDevice::Keyboard) {
    if (!file.buffer) makeBuffer(file, 1);
    file.buffer[0] = static_cast<char>(readKeyPress(console).code);
    file.bufferEnd = 1;
  } else {
    if (!file.buffer) makeBuffer(file, readAheadSize(file));
    honourBreak(console, file);
    if (file.mayBlock) console.terminal.show(console.screen);
    ssize_t got;
    while ((got = ::read(file.descriptor, file.buffer.get(), file.bufferSize)) < 0 && errno == EINTR) {
      honourBreak(console, file);
    }
    if (got < 0) raiseSystemError(errno, where);
    if (got == 0) file.atEnd = true;
    file.bufferEnd = static_cast<std::size_t>(got);
    file.bytesRead += file.bufferEnd;
    file.readToSize = readToSizeAtOpen(file, file.bufferEnd);
  }
}

void finishLineEnd(Console& console, OpenFile& file, Place where);

// Where the bytes read ahead have all been taken: the line feeds of a line end still to come
// first, then more bytes when those did not end the file or leave some. Out of line, so that
// peekByte, called for nearly every byte, stays small enough to be inlined.
[[gnu::noinline]] void refill(Console& console, OpenFile& file, Place where) {
  if (file.lineFeedsMayFollow) {
    finishLineEnd(console, file, where);
    if (file.atEnd || file.bufferStart < file.bufferEnd) return;
  }
  fillBuffer(console, file, where);
}

// The next byte without taking it: -1 at the end of the file, LINE_CUT where the line has
// reached its bound.
int peekByte(Console& console, OpenFile& file, Place where) {
  if (file.atEnd) return -1;
  if (file.lineLength >= MAX_FILE_LINE_BYTES) return LINE_CUT;
  if (file.bufferStart == file.bufferEnd) refill(console, file, where);
  if (file.atEnd) return -1;
  char c = file.buffer[file.bufferStart];
  if (c == END_OF_FILE_BYTE) {
    file.atEnd = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

// Takes what peekByte gave; a line cut takes nothing.
void takeBytes(OpenFile& file, std::size_t count = 1) {
  if (file.lineLength >= MAX_FILE_LINE_BYTES) return;
  file.bufferStart += count;
  file.lineLength += count;
}

void startLine(OpenFile& file) { file.lineLength = 0; }

bool endsItem(int c) { return c == ',' || c == '\r' || c == '\n' || c == LINE_CUT; }

// The bytes read ahead that the current line may still take: none once the file has ended.
std::string_view aheadInLine(const OpenFile& file) {
  if (file.atEnd) return {};
  std::size_t length = std::min(file.bufferEnd - file.bufferStart, MAX_FILE_LINE_BYTES - file.lineLength);
  return {file.buffer.get() + file.bufferStart, length};
}

// How many of the bytes read ahead in the line come before the first that `stops` (or byte 26,
// which peekByte looks at itself): taken together, not one by one.
template <typename Stops>
std::size_t runLength(const OpenFile& file, Stops stops) {
  std::string_view ahead = aheadInLine(file);
  std::size_t length = 0;
  while (length < ahead.size() && ahead[length] != END_OF_FILE_BYTE && !stops(ahead[length])) ++length;
  return length;
}

void skipBlanks(Console& console, OpenFile& file, Place where) {
  while (peekByte(console, file, where) == ' ') takeBytes(file, runLength(file, [](char c) { return c != ' '; }));
}

// After a carriage return: the line feeds that belong to the line end. The keyboard gives no
// line feeds, and looking for one there would wait for the next key.
void skipLineFeeds(Console& console, OpenFile& file, Place where) {
  if (file.device == FileDevice::Keyboard) return;
  while (peekByte(console, file, where) == '\n') takeBytes(file);
}

void finishLineEnd(Console& console, OpenFile& file, Place where) {
  file.lineFeedsMayFollow = false;
  skipLineFeeds(console, file, where);
  startLine(file);
}

// A carriage return was taken: the line feeds after it go with it, and the next line starts.
// Those not read yet are looked for when the next line is read, so that the last line of a file
// asks nothing more of it and a device's line is given without waiting for its next byte.
[[gnu::noinline]] void takeLineFeedsAfterCarriageReturn(Console& console, OpenFile& file, Place where) {
  if (file.device != FileDevice::Keyboard) {
    while (file.bufferStart < file.bufferEnd && file.lineLength < MAX_FILE_LINE_BYTES &&
           file.buffer[file.bufferStart] == '\n') {
      takeBytes(file);
    }
    if (file.lineLength < MAX_FILE_LINE_BYTES && !file.atEnd) {
      // Else the next line's first byte is read already, and is no line feed.
      if (file.bufferStart == file.bufferEnd) {
        file.lineFeedsMayFollow = true;
      } else {
        startLine(file);
      }
      return;
    }
  }
  finishLineEnd(console, file, where);
}

// The same, without a call for the usual line end: one line feed, with the next line's first
// byte read already and inside the line's bound.
inline void endLineAtCarriageReturn(Console& console, OpenFile& file, Place where) {
  const char* next = file.buffer.get() + file.bufferStart;
  if (file.bufferEnd - file.bufferStart >= 2 && next[0] == '\n' && next[1] != '\n' && !file.atEnd &&
      file.device != FileDevice::Keyboard && file.lineLength + 1 < MAX_FILE_LINE_BYTES) {
    file.bufferStart += 1;
    startLine(file);
    return;
  }
  takeLineFeedsAfterCarriageReturn(console, file, where);
}

void keepCharacters(std::string& text, std::string_view characters) {
  std::size_t room = MAX_TEXT_LENGTH - std::min(text.size(), MAX_TEXT_LENGTH);
  text.append(characters.substr(0, room));
}

void keepCharacter(std::string& text, int c) {
  if (text.size() < MAX_TEXT_LENGTH) text += static_cast<char>(c);
}

// The blanks after an item, then one comma or one line end.
void finishItem(Console& console, OpenFile& file, Place where) {
  skipBlanks(console, file, where);
  int next = peekByte(console, file, where);
  if (next == ',') {
    takeBytes(file);
  } else if (next == '\n' || next == LINE_CUT) {
    takeBytes(file);
    startLine(file);
  } else if (next == '\r') {
    takeBytes(file);
    endLineAtCarriageReturn(console, file, where);
  }
}

// An item as it is read: its first MAX_TEXT_LENGTH characters, held without an allocation.
class ItemText {
 public:
  void keep(std::string_view characters) {
    std::size_t taken = std::min(characters.size(), MAX_TEXT_LENGTH - size_);
    std::memcpy(characters_ + size_, characters.data(), taken);
    size_ += taken;
  }
  std::string_view view() const { return {characters_, size_}; }

 private:
  char characters_[MAX_TEXT_LENGTH];
  std::size_t size_ = 0;
};

// The next `length` bytes read ahead into the item.
void takeRun(OpenFile& file, ItemText& item, std::size_t length) {
  item.keep({file.buffer.get() + file.bufferStart, length});
  takeBytes(file, length);
}

// What ends an unquoted item, or the blanks after it, byte by byte: a comma or a line end; for a
// number also a blank; and byte 26, which ends the file.
constexpr std::uint64_t bitOf(char c) { return std::uint64_t{1} << c; }
constexpr std::uint64_t TEXT_ENDS = bitOf(',') | bitOf('\r') | bitOf('\n') | bitOf(END_OF_FILE_BYTE);
constexpr std::uint64_t NUMBER_ENDS = TEXT_ENDS | bitOf(' ');
// All of them lie below 64: one comparison and one bit of a word.
inline bool endsItemAhead(char c, std::uint64_t ends) {
  const auto code = static_cast<unsigned char>(c);
  return code < 64 && ((ends >> code) & 1) != 0;
}

// The first byte from `at` that is no blank, or `end`: eight bytes at a time, since a data file's
// numbers stand in print zones, a dozen blanks between them.
inline const char* afterBlanks(const char* at, const char* const end) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr std::uint64_t BLANKS = 0x2020202020202020;
  for (; end - at >= 8; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (const std::uint64_t differences = word ^ BLANKS; differences != 0) {
      return at + std::countr_zero(differences) / 8;
    }
  }
  while (at < end && *at == ' ') ++at;
  return at;
}

// An unquoted text item found whole among the bytes read ahead in the line: its first
// MAX_TEXT_LENGTH characters, where they lie, and how many bytes it takes with the comma or line
// end that ends it.
struct TextItemAhead {
  std::string_view characters;
  std::size_t taken = 0;
  char next = 0;
};

// An unquoted text item and what ends it, in one pass over the bytes read ahead in the line, as
// the reading byte by byte below takes them. Where the item runs to the end of those bytes, or
// meets byte 26, false: that reading then does it, reading on and looking at the line's bound
// and the end of the file.
bool findTextItemAhead(const OpenFile& file, TextItemAhead& found) {
  const std::string_view ahead = aheadInLine(file);
  const char* at = ahead.data();
  const char* const end = at + ahead.size();
  at = afterBlanks(at, end);
  if (at == end || *at == END_OF_FILE_BYTE || *at == '"') return false;
  const char* const start = at;
  while (at < end && !endsItemAhead(*at, TEXT_ENDS)) ++at;  // its blanks are its own
  if (at == end || *at == END_OF_FILE_BYTE) return false;
  found.characters = {start, std::min(static_cast<std::size_t>(at - start), MAX_TEXT_LENGTH)};
  found.next = *at;
  found.taken = static_cast<std::size_t>(at - ahead.data()) + 1;
  return true;
}

// Takes the item found: its characters are gone from the read-ahead with it.
void takeTextItemAhead(Console& console, OpenFile& file, const TextItemAhead& found, Place where) {
  takeBytes(file, found.taken);
  if (found.next == '\n') startLine(file);
  if (found.next == '\r') endLineAtCarriageReturn(console, file, where);
}

// Into `item`, which starts empty: returned, it would be copied whole.
void readItemByteByByte(Console& console, OpenFile& file, bool asText, ItemText& item, Place where) {
  skipBlanks(console, file, where);
  int c = peekByte(console, file, where);
  if (c < 0) raiseError(ErrorNumber::InputPastEnd, where);
  if (asText && c == '"') {
    takeBytes(file);
    while ((c = peekByte(console, file, where)) >= 0 && c != '"' && c != LINE_CUT) {
      takeRun(file, item, runLength(file, [](char b) { return b == '"'; }));
    }
    if (c == '"') takeBytes(file);
  } else {
    auto endsThisItem = [asText](char b) { return endsItem(static_cast<unsigned char>(b)) || (!asText && b == ' '); };
    while ((c = peekByte(console, file, where)) >= 0 && !endsItem(c) && (asText || c != ' ')) {
      takeRun(file, item, runLength(file, endsThisItem));
    }
  }
  finishItem(console, file, where);
}

// The bytes read ahead that may still belong to the current line, up to the first carriage
// return or byte 26 (which the caller looks at itself).
std::string_view lineRun(const OpenFile& file) {
  std::string_view ahead = aheadInLine(file);
  const char* start = ahead.data();
  std::size_t length = ahead.size();
  if (const void* cr = std::memchr(start, '\r', length)) length = static_cast<const char*>(cr) - start;
  if (const void* end = std::memchr(start, END_OF_FILE_BYTE, length)) length = static_cast<const char*>(end) - start;
  return {start, length};
}

}  // namespace

namespace file_parts {

bool readAheadAtOpen(OpenFile& file, std::unique_ptr<char[]>& spare) {
  if (spare) {
    file.buffer = std::move(spare);
    file.bufferSize = SMALLEST_READ_AHEAD;
  } else {
    makeBuffer(file, SMALLEST_READ_AHEAD);
  }
  ssize_t got = ::read(file.descriptor, file.buffer.get(), file.bufferSize);
  if (got <= 0) {
    file.buffer.reset();
    file.bufferSize = 0;
    return false;
  }
  file.bufferEnd = static_cast<std::size_t>(got);
  file.bytesRead = file.bufferEnd;
  file.statusPending = true;
  return true;
}

void keepSpareReadAhead(OpenFile& file, std::unique_ptr<char[]>& spare) {
  if (file.buffer && file.bufferSize == SMALLEST_READ_AHEAD) spare = std::move(file.buffer);
}

}  // namespace file_parts

namespace {

// A line and its carriage return, in one pass over the bytes read ahead, as the reading byte by
// byte below takes them. False, and nothing taken, where the line runs to the end of those
// bytes, holds byte 26, or has a carriage return straight after a line feed.
bool readLineAhead(Console& console, OpenFile& file, std::string& line, Place where) {
  const std::string_view ahead = aheadInLine(file);
  if (ahead.empty()) return false;  // its data may then be no pointer at all
  std::size_t length = 0;
  if (ahead[0] != '\r') {  // else an empty line, as most of a data file's text lines are
    const void* carriageReturn = std::memchr(ahead.data(), '\r', ahead.size());
    if (carriageReturn == nullptr) return false;
    length = static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - ahead.data());
    const std::string_view characters(ahead.data(), length);
    if (characters.back() == '\n') return false;
    if (std::memchr(characters.data(), END_OF_FILE_BYTE, characters.size()) != nullptr) return false;
    line.assign(characters.substr(0, MAX_TEXT_LENGTH));
  }
  takeBytes(file, length + 1);
  endLineAtCarriageReturn(console, file, where);
  return true;
}

}  // namespace

namespace {

// Out of line, so that the usual line's way saves no registers it does not need.
[[gnu::noinline]] void readLineByteByByte(Console& console, OpenFile& file, std::string& line, Place where) {
  if (peekByte(console, file, where) < 0) raiseError(ErrorNumber::InputPastEnd, where);
  bool afterLineFeed = false;
  for (int c; (c = peekByte(console, file, where)) >= 0;) {
    if (c == LINE_CUT) break;
    if (c == '\r') {
      takeBytes(file);
      if (!afterLineFeed) {
        endLineAtCarriageReturn(console, file, where);
        return;
      }
      // A carriage return straight after a line feed is a character of the line.
      keepCharacter(line, c);
      afterLineFeed = false;
      continue;
    }
    std::string_view run = lineRun(file);
    keepCharacters(line, run);
    afterLineFeed = run.back() == '\n';
    takeBytes(file, run.size());
  }
  startLine(file);
}

}  // namespace

std::string readLine(Console& console, Place where) {
  OpenFile& file = inputFile(console, where);
  std::string line;
  if (!readLineAhead(console, file, line, where)) readLineByteByByte(console, file, line, where);
  return line;
}

namespace {

// A number item as a data file's lines hold them, read where it lies in the read-ahead and taken
// in one step: its blanks, its characters and the blanks after it, then a comma, the next item,
// or a carriage return and one line feed with the next line's first byte read too. An item that
// is a short decimal is read as it is found; NaN beyond the single range, as storedValueOrNan
// gives it. False, and nothing taken, for anything else, which the reading byte by byte takes as it
// comes: a line end past the bytes read, more line feeds, a line feed alone, byte 26, the line's
// bound, the keyboard.
bool readUsualNumberAhead(OpenFile& file, float& value) {
  if (file.device == FileDevice::Keyboard) return false;
  const std::string_view ahead = aheadInLine(file);
  const char* at = ahead.data();
  const char* const end = at + ahead.size();
  at = afterBlanks(at, end);
  const std::size_t decimal = short_decimal::leadingShortDecimal({at, static_cast<std::size_t>(end - at)}, value);
  if (decimal > 0 && endsItemAhead(at[decimal], NUMBER_ENDS)) {
    at += decimal;  // the item is the decimal, read on the way
  } else {
    const char* const start = at;
    while (at < end && !endsItemAhead(*at, NUMBER_ENDS)) ++at;
    if (at == end) return false;
    value = storedValueOrNan({start, std::min(static_cast<std::size_t>(at - start), MAX_TEXT_LENGTH)});
  }
  at = afterBlanks(at, end);
  if (at == end || *at == '\n' || *at == END_OF_FILE_BYTE) return false;
  bool lineEnds = false;
  if (*at == ',') {
    at += 1;
  } else if (*at == '\r') {
    if (end - at < 3 || at[1] != '\n' || at[2] == '\n') return false;
    at += 2;
    lineEnds = true;
  }  // else the next item starts here, after the blanks
  const auto taken = static_cast<std::size_t>(at - ahead.data());
  file.bufferStart += taken;
  file.lineLength = lineEnds ? 0 : file.lineLength + taken;
  return true;
}

}  // namespace

namespace {

// Out of line, so that the usual number's way saves no registers and makes no room for an item.
[[gnu::noinline]] float readNumberItemByteByByte(Console& console, OpenFile& file, Place where) {
  ItemText item;
  readItemByteByByte(console, file, false, item, where);
  return textValue(item.view(), where);
}

}  // namespace

float readNumberItem(Console& console, Place where) {
  OpenFile& file = inputFile(console, where);
  if (float value; readUsualNumberAhead(file, value)) {
    if (std::isnan(value)) raiseError(ErrorNumber::Overflow, where);
    return value;
  }
  return readNumberItemByteByByte(console, file, where);
}

std::string readTextItem(Console& console, Place where) {
  OpenFile& file = inputFile(console, where);
  if (TextItemAhead found; findTextItemAhead(file, found)) {
    std::string text(found.characters);
    takeTextItemAhead(console, file, found, where);
    return text;
  }
  ItemText item;
  readItemByteByByte(console, file, true, item, where);
  return std::string(item.view());
}

}  // namespace mirto
