// Bytes from the terminal to key presses. Pure: the terminal feeds what it reads and tells the
// decoder when no further byte came within the short delay that sets a lone Escape apart from
// the start of a cursor or function key sequence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"

namespace mirto {

// How long a lone Escape waits for the rest of a sequence before it counts as the Escape key.
inline constexpr int ESCAPE_DELAY_MS = 40;

// What the bytes 0x80-0xFF of a single-byte locale stand for (0: nothing).
using UpperHalf = std::array<char32_t, 128>;

// Characters arrive in the locale's encoding: UTF-8 unless a single-byte table is given.
// A character that CP437 has becomes its CP437 code; one that it lacks an Unknown key.
class KeyDecoder {
 public:
  KeyDecoder() = default;
  explicit KeyDecoder(const UpperHalf& singleByte) : singleByte_(singleByte) {}

  // Decodes `bytes`, appending every complete key to `keys`; the start of an unfinished
  // sequence is held for the next call.
  void feed(std::string_view bytes, std::vector<Key>& keys);
  // True while bytes are held: the caller waits ESCAPE_DELAY_MS for more, then calls
  // timeOut.
  bool pending() const { return state_ != State::Ground; }
  // No byte came in time: a lone Escape becomes the Escape key, an unfinished sequence a key
  // without a character.
  void timeOut(std::vector<Key>& keys);
  // Forgets anything held (the typed-ahead keys are dropped after Ctrl+Break).
  void reset();

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, Utf8 };
  void ground(std::uint8_t byte, std::vector<Key>& keys);
  void escape(std::uint8_t byte, std::vector<Key>& keys);
  void csi(std::uint8_t byte, std::vector<Key>& keys);
  void ss3(std::uint8_t byte, std::vector<Key>& keys);
  void utf8(std::uint8_t byte, std::vector<Key>& keys);
  // Ends the sequence in hand with `key`, back to the ground state.
  void finish(Key key, std::vector<Key>& keys);

  State state_ = State::Ground;
  std::string parameters_;  // of the CSI or SS3 sequence in hand
  Utf8Decoder utf8_;        // of the character in hand
  std::optional<UpperHalf> singleByte_;
  bool overlong_ = false;  // the sequence in hand is too long to be a key
};

// The key a complete CSI sequence (not a terminal's reply) stands for: `parameters` are the bytes between "ESC [" and
// `final`. Unknown when it stands for none the program tells apart.
Key csiKey(std::string_view parameters, char final);

}  // namespace mirto
