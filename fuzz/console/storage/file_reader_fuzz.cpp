// The reader of file number 1 against a second reading of its rules, written apart from it, on
// any bytes and any sequence of lines, texts and numbers asked of them:
// - byte 26 or the end of the bytes ends the file; a line or an item asked for at the end is
//   error 62;
// - a line runs to its carriage return, which the line feeds after it go with; a carriage
//   return straight after a line feed is a character of the line;
// - an item starts after blanks; a text in quotes runs to the next quote; any other text runs to
//   a comma or a line end, blanks kept; a number also ends at a blank; the blanks after an item
//   go, then one comma or one line end;
// - a line or an item keeps its first 255 characters.
// The bytes start after a line of filler whose length the input chooses, so that they fall across
// the end of the file's first read as often as inside it. Inputs stay far below the 1 MiB bound
// of a line, which this second reading leaves out.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/headless_terminal.h"
#include "console/number_format.h"
#include "console/storage/files.h"
#include "support/fuzz_check.h"
#include "support/scratch_directory.h"

namespace {

using namespace mirto;

constexpr std::size_t KEPT_CHARACTERS = 255;
constexpr int PAST_END = 62;

class SecondReading {
 public:
  explicit SecondReading(std::string bytes) : bytes_(std::move(bytes)) {}

  // nullopt: error 62.
  std::optional<std::string> line() {
    if (peek() < 0) return std::nullopt;
    std::string line;
    bool afterLineFeed = false;
    for (int c; (c = peek()) >= 0;) {
      ++at_;
      if (c == '\r' && !afterLineFeed) {
        skipLineFeeds();
        break;
      }
      line += static_cast<char>(c);
      afterLineFeed = c == '\n';
    }
    return line.substr(0, KEPT_CHARACTERS);
  }

  std::optional<std::string> item(bool asText) {
    while (peek() == ' ') ++at_;
    int c = peek();
    if (c < 0) return std::nullopt;
    std::string item;
    if (asText && c == '"') {
      ++at_;
      while ((c = peek()) >= 0 && c != '"') item += static_cast<char>(bytes_[at_++]);
      if (c == '"') ++at_;
    } else {
      while ((c = peek()) >= 0 && c != ',' && c != '\r' && c != '\n' && (asText || c != ' ')) {
        item += static_cast<char>(bytes_[at_++]);
      }
    }
    while (peek() == ' ') ++at_;
    c = peek();
    if (c == ',' || c == '\n' || c == '\r') ++at_;
    if (c == '\r') skipLineFeeds();
    return item.substr(0, KEPT_CHARACTERS);
  }

 private:
  int peek() const {
    if (at_ >= bytes_.size() || bytes_[at_] == END_OF_FILE_BYTE) return -1;
    return static_cast<unsigned char>(bytes_[at_]);
  }
  void skipLineFeeds() {
    while (peek() == '\n') ++at_;
  }

  std::string bytes_;
  std::size_t at_ = 0;
};

void writeFile(const std::string& bytes) {
  std::FILE* file = std::fopen("input.dat", "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  FUZZ_CHECK(std::fclose(file) == 0);
}

// The error number of what `read` raised; 0 when it raised nothing.
template <typename Read>
int errorOf(Read read) {
  try {
    read();
  } catch (const FatalError& error) {
    return error.number();
  }
  return 0;
}

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// One number item: the reader's value, or its error, is textValue's of the second reading's item.
bool sameNumber(Console& console, SecondReading& reading) {
  float read = 0, expected = 0;
  const int readError = errorOf([&] { read = readNumberItem(console); });
  const std::optional<std::string> item = reading.item(false);
  const int expectedError = item ? errorOf([&] { expected = textValue(*item); }) : PAST_END;
  FUZZ_CHECK(readError == expectedError);
  FUZZ_CHECK(readError != 0 || bitsOf(read) == bitsOf(expected));
  return readError == 0;
}

// One line or text item, the same from both; false once the file has ended.
template <typename Read, typename Expect>
bool sameText(Read read, Expect expect) {
  std::string text;
  const int error = errorOf([&] { text = read(); });
  const std::optional<std::string> expected = expect();
  FUZZ_CHECK(error == (expected ? 0 : PAST_END));
  FUZZ_CHECK(!expected || text == *expected);
  return error == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string filler(input.ConsumeIntegralInRange<std::size_t>(0, 4200), 'f');
  const std::string asks = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 64));
  const std::string bytes = filler + "\r\n" + input.ConsumeRemainingBytesAsString();
  writeFile(bytes);
  SecondReading reading(bytes);
  HeadlessTerminal nobody;
  Console console{nobody};
  openFile(console, "input.dat", "I");
  bool going = sameText([&] { return readLine(console); }, [&] { return reading.line(); });
  for (std::size_t n = 0; going && n < asks.size(); ++n) {
    switch (asks[n] % 3) {
      case 0: going = sameText([&] { return readLine(console); }, [&] { return reading.line(); }); break;
      case 1: going = sameText([&] { return readTextItem(console); }, [&] { return reading.item(true); }); break;
      default: going = sameNumber(console, reading); break;
    }
  }
  closeFile(console);
  return 0;
}
