// The console services: the one place that knows about the screen, the keyboard, the files,
// the clock and the printer. Screens call the free functions below on the one Console; the
// Console keeps everything in memory (the Screen model) and reaches the outside world only
// through the Terminal it was given, so every screen can run against a scripted keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/error_numbers.h"
#include "console/places.h"
#include "console/plane.h"

namespace mirto {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLUMNS = 80;
// Rows 1 to 24 scroll up when a line ends on row 24; row 25 never scrolls.
inline constexpr int LAST_SCROLLING_ROW = SCREEN_ROWS - 1;
inline constexpr int GRAPHICS_WIDTH = 640;
inline constexpr int GRAPHICS_HEIGHT = 200;
inline constexpr int CELL_PIXELS = 8;
inline constexpr int BITMAP_ROW_BYTES = GRAPHICS_WIDTH / 8;

// What drew a pixel of the graphics screen: the plain ink of the grid, the frame and the
// characters, or one of a chart's curves (curveInk of its number, from 0).
inline constexpr std::uint8_t PLAIN_INK = 0;
inline constexpr int MOST_CURVES = 8;
constexpr std::uint8_t curveInk(int curve) { return static_cast<std::uint8_t>(1 + curve); }

// How drawLine sets pixels: in `ink`; with a dash `pattern` of `length` bits, a pixel is set
// only where the bit of its step along the lines (bit 0 first, `step` counting on from line to
// line) is 1; length 0 sets every pixel. A line that starts on the pixel where the last one
// ended does not count that pixel again, so that a chain of lines is dashed as one.
struct Pen {
  std::uint8_t ink = PLAIN_INK;
  std::uint32_t pattern = 0;
  int length = 0;
  long step = 0;
  int lastX = -1, lastY = -1;
};

// Start is the terminal as the user had it when the program started; Text is the program's
// own 80x25 light grey on black screen; Graphics the 640x200 two-colour screen.
enum class DisplayMode { Start, Text, Graphics };

// The whole visible state of the display, in memory. Rows and columns are 1-based in the
// operations; the arrays are 0-based.
struct Screen {
  // CP437 codes. In graphics mode: the character last written into each cell (blank when
  // none); the painter shows it only while the cell's pixels still equal its glyph.
  std::array<std::array<std::uint8_t, SCREEN_COLUMNS>, SCREEN_ROWS> cells{};
  int row = 1;
  int column = 1;
  bool cursorVisible = true;
  DisplayMode mode = DisplayMode::Start;
  // 640x200 one-bit picture, 80 bytes a pixel row, the leftmost pixel in the high bit.
  Plane<BITMAP_ROW_BYTES * GRAPHICS_HEIGHT> bitmap;
  // The ink of each pixel that is on, a byte a pixel in rows of 640.
  Plane<GRAPHICS_WIDTH * GRAPHICS_HEIGHT> inks;
  Pen pen;
  // How often rows 1 to 24 have scrolled up; the line editor follows its echo with it.
  long scrolls = 0;

  Screen();
  std::uint8_t cell(int row1, int column1) const { return cells[row1 - 1][column1 - 1]; }
  // Row `row1` as a string of CP437 bytes, 80 long.
  std::string rowText(int row1) const;
  bool pixel(int x, int y) const;
  std::uint8_t ink(int x, int y) const { return inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH + x]; }
  // Sets the pixel in the pen's ink.
  void setPixel(int x, int y);
  void clearCells();
  void clearBitmap();
};

// Keys that have no character; readKey gives code 0 for all of them.
enum class KeyName {
  Character,  // an ordinary key: `code` holds its character (Enter 13, Escape 27, Backspace 8)
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Unknown,  // a sequence the decoder does not know
  Break,    // Ctrl+C, the program's Ctrl+Break
};

struct Key {
  KeyName name = KeyName::Character;
  std::uint8_t code = 0;

  static Key character(std::uint8_t c) { return {KeyName::Character, c}; }
  static Key special(KeyName n) { return {n, 0}; }
  bool operator==(const Key&) const = default;
};

inline constexpr std::uint8_t KEY_ENTER = 13;
inline constexpr std::uint8_t KEY_ESCAPE = 27;
inline constexpr std::uint8_t KEY_BACKSPACE = 8;

struct Console;

// The outside world behind the keyboard and the display: the real terminal in the program, a
// scripted keyboard in screen tests.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Brings the display up to date with `screen`, then waits for one key press.
  virtual Key waitForKey(const Screen& screen) = 0;
  // Brings the display up to date without waiting (before the program ends).
  virtual void show(const Screen& screen) = 0;
  // True once after Ctrl+Break was pressed; the keys typed ahead are dropped with it.
  virtual bool takeBreak() = 0;
  // `drawLikely` draws, on a console of its own, a screen the program may well show next: a
  // terminal that takes time to show a graphics screen may draw and paint it ahead, while the
  // user reads the screen before it.
  virtual void prepare(const std::function<void(Console&)>& /*drawLikely*/) {}
};

// The base of every exception the program throws itself, so that one handler can tell them
// from the library's and none escapes a catch of std::exception.
class ProgramException : public std::exception {};

// Every failure of a console service: an error number and the place it arose, and where the
// number alone would mislead, a few words of why ("the folder is read-only").
class FatalError : public ProgramException {
 public:
  FatalError(int number, Place place, std::string detail = {})
      : number_(number), place_(place), detail_(std::move(detail)) {}
  int number() const { return number_; }
  Place place() const { return place_; }
  const std::string& detail() const { return detail_; }
  const char* what() const noexcept override { return "MIRTO fatal error"; }

 private:
  int number_;
  Place place_;
  std::string detail_;
};

// Thrown by endProgram; main() catches it, restores the terminal and exits with `status`.
struct ProgramEnd : ProgramException {
  explicit ProgramEnd(int exitStatus) : status(exitStatus) {}
  const char* what() const noexcept override { return "MIRTO program end"; }
  int status = 0;
};

[[noreturn]] void raiseError(int number, Place place);
[[noreturn]] inline void raiseError(ErrorNumber number, Place place) { raiseError(errorCode(number), place); }
[[noreturn]] inline void raiseError(ErrorNumber number, Place place, std::string detail) {
  throw FatalError(errorCode(number), place, std::move(detail));
}

// The printer's side of the console: its column and the lines of the job being collected.
struct PrinterPort {
  int column = 0;
  std::string job;
};

struct OpenFile;  // file number 1 (files.h)

using Clock = std::function<std::tm()>;
std::tm localClock();

// How openFile takes the names it is given: typed on a screen, in CP437, spelled in the
// locale's encoding on disk and matched ignoring case where no entry is spelled so; or as a
// command line gives them, the locale's bytes already, each name exactly as it is spelled.
enum class FileNames { Typed, OnDisk };

struct Console {
  explicit Console(Terminal& terminal);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen screen;
  Terminal& terminal;
  Clock clock = localClock;
  std::unique_ptr<OpenFile> file;
  // The read-ahead of the last file read, kept for the next: a data file is read whole by the
  // first read of its open, and a load is little more than that.
  std::unique_ptr<char[]> spareReadAhead;
  PrinterPort printer;
  FileNames names = FileNames::Typed;
  // The error (an errno value) that closing the last file reported after it was renamed into
  // place: the file is whole on disk, the report came late. 0 when there was none.
  int lateCloseError = 0;
};

// Text screen and keyboard.
void clearScreen(Console& console);
void moveCursor(Console& console, int row, int column, Place where = Place::MoveCursor);
void printText(Console& console, std::string_view text);
void endLine(Console& console);
std::string repeatChar(int count, int code, Place where = Place::RepeatChar);
void setScreenMode(Console& console, DisplayMode mode);
void setKeyLegend(Console& console, bool on);
std::string readKey(Console& console);
// The whole key, for the line editor that needs to tell the left arrow from other keys.
Key readKeyPress(Console& console);
// `drawLikely` draws the screen the program may well show next; the terminal may paint it ahead.
void prepareScreen(Console& console, const std::function<void(Console&)>& drawLikely);
// A line of a text screen: moveCursor, the text, then `more` (each wrapped as printText
// wraps it), endLine.
void printAt(Console& console, int row, int column, std::string_view text, std::string_view more = {});
// A yes/no question is one key press: only "Y" and "y" mean yes.
bool isYesKey(std::string_view key);
[[noreturn]] void endProgram(Console& console);

// The message of a fatal error as the screen shows it: «Error 5  at pgm-ctr: 101 ».
std::string fatalErrorMessage(const FatalError& error);
// endLine, then the message, on the screen.
void showFatalError(Console& console, const FatalError& error);
// What follows the message where the program goes on: «File not found. Press any key.»
std::string recoveredErrorNotice(const FatalError& error);
// The message, then the notice on the line below it, on the screen.
void showRecoveredError(Console& console, const FatalError& error);

// Acts on a pending Ctrl+Break: ends the program. Called before every print and key wait.
void checkBreak(Console& console);

}  // namespace mirto
