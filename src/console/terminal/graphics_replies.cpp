#include "console/terminal/graphics_replies.h"

#include <algorithm>
#include <vector>

namespace mirto {

namespace {

// The numbers of a reply such as "63;1;4": each parameter in order.
std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers(1, 0);
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

}  // namespace

GraphicsReplies parseGraphicsReplies(std::string_view input) {
  GraphicsReplies replies;
  std::size_t at = 0;
  while (at < input.size()) {
    // XTVERSION answers "DCS > | name ST".
    if (input.substr(at, 4) == "\x1bP>|") {
      std::size_t end = input.find("\x1b\\", at + 4);
      if (end != std::string_view::npos) {
        replies.terminalName = std::string(input.substr(at + 4, end - at - 4));
        at = end + 2;
        continue;
      }
    }
    // kitty answers "APC G i=31 ; OK ST", or an error in place of OK.
    if (input.substr(at, 3) == "\x1b_G") {
      std::size_t end = input.find("\x1b\\", at + 3);
      if (end != std::string_view::npos) {
        const std::string_view reply = input.substr(at + 3, end - at - 3);
        const std::size_t semicolon = reply.find(';');
        if (semicolon != std::string_view::npos && reply.substr(semicolon + 1) == "OK") replies.kitty = true;
        at = end + 2;
        continue;
      }
    }
    // A reply is "ESC [ ?", digits and semicolons, and its final letter.
    if (input.substr(at, 3) == "\x1b[?") {
      std::size_t end = at + 3;
      while (end < input.size() && ((input[end] >= '0' && input[end] <= '9') || input[end] == ';')) ++end;
      if (end < input.size() && (input[end] == 'c' || input[end] == 'S')) {
        std::vector<int> numbers = numbersOf(input.substr(at + 3, end - at - 3));
        if (input[end] == 'c') {
          replies.deviceAttributesSeen = true;
          replies.sixel = std::find(numbers.begin() + 1, numbers.end(), 4) != numbers.end();
        } else if (numbers.size() >= 4 && numbers[0] == 2 && numbers[1] == 0) {
          replies.areaWidth = numbers[2];
          replies.areaHeight = numbers[3];
        }
        at = end + 1;
        continue;
      }
    }
    replies.otherBytes += input[at++];
  }
  return replies;
}

}  // namespace mirto
