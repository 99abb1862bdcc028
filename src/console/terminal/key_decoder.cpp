#include "console/terminal/key_decoder.h"

#include "console/cp437.h"

namespace mirto {

namespace {

// The longest parameter string of a key sequence; a longer one is garbage.
constexpr std::size_t MAX_PARAMETERS = 16;

constexpr std::uint8_t CTRL_C = 0x03;
constexpr std::uint8_t BACKSPACE_CTRL_H = 0x08;
constexpr std::uint8_t LINE_FEED = 0x0A;
constexpr std::uint8_t DELETE_BYTE = 0x7F;

Key special(KeyName name) { return Key::special(name); }

// A typed character beyond ASCII: its CP437 code, or a key without a character.
Key typedCharacter(char32_t character) {
  const std::uint8_t code = unicodeToCp437(character);
  return code >= 0x80 ? Key::character(code) : special(KeyName::Unknown);
}

// The first number of a parameter string such as "15;2"; 0 when there is none.
int firstParameter(std::string_view parameters) {
  int value = 0;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1000) return 0;
  }
  return value;
}

// VT220 style keys, "ESC [ n ~" (rxvt adds "$", "^" and "@" for its modifiers).
Key tildeKey(int number) {
  switch (number) {
    case 1:
    case 7: return special(KeyName::Home);
    case 2: return special(KeyName::Insert);
    case 3: return special(KeyName::Delete);
    case 4:
    case 8: return special(KeyName::End);
    case 5: return special(KeyName::PageUp);
    case 6: return special(KeyName::PageDown);
    case 11: return special(KeyName::F1);
    case 12: return special(KeyName::F2);
    case 13: return special(KeyName::F3);
    case 14: return special(KeyName::F4);
    case 15: return special(KeyName::F5);
    case 17: return special(KeyName::F6);
    case 18: return special(KeyName::F7);
    case 19: return special(KeyName::F8);
    case 20: return special(KeyName::F9);
    case 21: return special(KeyName::F10);
    case 23: return special(KeyName::F11);
    case 24: return special(KeyName::F12);
    default: return special(KeyName::Unknown);
  }
}

// The letter keys of CSI and SS3: cursor keys, Home/End, F1-F4.
Key letterKey(char final) {
  switch (final) {
    case 'A': return special(KeyName::Up);
    case 'B': return special(KeyName::Down);
    case 'C': return special(KeyName::Right);
    case 'D': return special(KeyName::Left);
    case 'H': return special(KeyName::Home);
    case 'F': return special(KeyName::End);
    case 'P': return special(KeyName::F1);
    case 'Q': return special(KeyName::F2);
    case 'R': return special(KeyName::F3);
    case 'S': return special(KeyName::F4);
    default: return special(KeyName::Unknown);
  }
}

// Sequences with "?", "<", "=" or ">" first are the terminal's replies and reports, not keys.
bool isPrivate(std::string_view parameters) {
  return !parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?';
}

bool isParameterByte(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // with intermediates
bool isFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

Key csiKey(std::string_view parameters, char final) {
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) return special(KeyName::Unknown);
  if (final == '~' || final == '$' || final == '^' || final == '@') return tildeKey(firstParameter(parameters));
  return letterKey(final);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& keys) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::Ground: ground(byte, keys); break;
      case State::Escape: escape(byte, keys); break;
      case State::Csi: csi(byte, keys); break;
      case State::LinuxFunction:
        finish(byte >= 'A' && byte <= 'E' ? special(static_cast<KeyName>(static_cast<int>(KeyName::F1) + (byte - 'A')))
                                          : special(KeyName::Unknown),
               keys);
        break;
      case State::Ss3: ss3(byte, keys); break;
      case State::Utf8: utf8(byte, keys); break;
    }
  }
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == KEY_ESCAPE) {
    state_ = State::Escape;
  } else if (byte == CTRL_C) {
    keys.push_back(special(KeyName::Break));
  } else if (byte == DELETE_BYTE || byte == BACKSPACE_CTRL_H) {
    keys.push_back(Key::character(KEY_BACKSPACE));
  } else if (byte == LINE_FEED || byte == KEY_ENTER) {
    keys.push_back(Key::character(KEY_ENTER));
  } else if (byte < 0x80) {
    keys.push_back(Key::character(byte));
  } else if (singleByte_) {
    keys.push_back(typedCharacter((*singleByte_)[byte - 0x80]));
  } else {
    state_ = State::Utf8;
    utf8(byte, keys);
  }
}

void KeyDecoder::escape(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == '[') {
    parameters_.clear();
    state_ = State::Csi;
  } else if (byte == 'O') {
    parameters_.clear();
    state_ = State::Ss3;
  } else {
    // Escape followed by a byte that starts no sequence: the Escape key, then that byte.
    keys.push_back(Key::character(KEY_ESCAPE));
    state_ = State::Ground;
    ground(byte, keys);
  }
}

void KeyDecoder::csi(std::uint8_t byte, std::vector<Key>& keys) {
  if (parameters_.empty() && byte == '[') {
    state_ = State::LinuxFunction;  // the Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E"
  } else if (byte == '$' && !parameters_.empty() && parameters_.find_first_not_of("0123456789") == std::string::npos) {
    finish(tildeKey(firstParameter(parameters_)), keys);  // rxvt's Shift variant of "ESC [ n ~"
  } else if (isParameterByte(byte)) {
    // A sequence too long for a key is read to its end all the same, so that none of it
    // comes out as typed characters.
    if (parameters_.size() >= MAX_PARAMETERS) overlong_ = true;
    else parameters_ += static_cast<char>(byte);
  } else if (isFinalByte(byte) && isPrivate(parameters_)) {
    reset();  // a terminal's late reply or a mouse report: no key was pressed
  } else if (isFinalByte(byte)) {
    finish(overlong_ ? special(KeyName::Unknown) : csiKey(parameters_, static_cast<char>(byte)), keys);
  } else {
    // A broken sequence: it counts as one unknown key; the byte that broke it is a key again.
    finish(special(KeyName::Unknown), keys);
    ground(byte, keys);
  }
}

void KeyDecoder::ss3(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte >= '0' && byte <= ';' && parameters_.size() < MAX_PARAMETERS) {
    parameters_ += static_cast<char>(byte);  // a modifier, as in "ESC O 5 P"
  } else if (isFinalByte(byte)) {
    finish(byte == 'M' ? Key::character(KEY_ENTER) : letterKey(static_cast<char>(byte)), keys);
  } else {
    finish(special(KeyName::Unknown), keys);
    ground(byte, keys);
  }
}

void KeyDecoder::utf8(std::uint8_t byte, std::vector<Key>& keys) {
  switch (utf8_.feed(byte)) {
    case Utf8Decoder::Step::Incomplete: break;
    case Utf8Decoder::Step::Character: finish(typedCharacter(utf8_.character()), keys); break;
    case Utf8Decoder::Step::Malformed: finish(special(KeyName::Unknown), keys); break;
    case Utf8Decoder::Step::Broken:
      finish(special(KeyName::Unknown), keys);
      ground(byte, keys);
      break;
  }
}

void KeyDecoder::finish(Key key, std::vector<Key>& keys) {
  keys.push_back(key);
  reset();
}

void KeyDecoder::timeOut(std::vector<Key>& keys) {
  if (state_ == State::Escape) {
    finish(Key::character(KEY_ESCAPE), keys);
  } else if (state_ != State::Ground) {
    finish(special(KeyName::Unknown), keys);
  }
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  parameters_.clear();
  utf8_.reset();
  overlong_ = false;
}

}  // namespace mirto
