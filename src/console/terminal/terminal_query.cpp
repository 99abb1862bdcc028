/*
 * Sends one query to standard output and collects the answer from the controlling terminal, within
 * a time limit. The terminal is opened, switched for the exchange, read until the closing reply,
 * restored and closed, in that order.
 */
#include "console/terminal/terminal_query.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "console/terminal/posix_terminal.h"

namespace mirto {

namespace {

// A write may take only part of the bytes, so the rest is sent again until none is left.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string readUntilDeviceAttributes(int fd, int timeoutMs) {
  std::string input;
  // One deadline covers all reads, so replies that trickle in cannot extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without limit.
    if (left.count() <= 0) break;
    pollfd in{fd, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
    // The whole input is parsed again because a reply may be split between reads.
    if (parseGraphicsReplies(input).deviceAttributesSeen) break;
  }
  return input;
}

}  // namespace

std::optional<GraphicsReplies> askTerminalForGraphics(int timeoutMs) {
  if (!isatty(STDOUT_FILENO)) return std::nullopt;
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return std::nullopt;
  std::optional<GraphicsReplies> replies;
  {
    const TerminalExchange exchange(terminal);
    // A failed write leaves no value, while a silent terminal still yields parsed, empty input.
    if (exchange.active() && writeAll(STDOUT_FILENO, GRAPHICS_QUERY))
      replies = parseGraphicsReplies(readUntilDeviceAttributes(terminal, timeoutMs));
  }
  close(terminal);
  return replies;
}

}  // namespace mirto
