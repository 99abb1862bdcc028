// The least work an import of a frequency/level file needs, as a program of its own: the file
// read in blocks, each row's first two numbers read by std::from_chars, the points kept, the
// level at the 13 bands interpolated over log frequency, and those 13 numbers written safely
// (a temporary file, fsync, rename, fsync of the folder). Lines that do not begin with a digit are passed over.
//   import_floor IN OUT
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<double, double>> points;

const char* skipBlanks(const char* at, const char* end) {
  while (at < end && (*at == ' ' || *at == '\t' || *at == ',')) ++at;
  return at;
}

void takeLine(const char* at, const char* end) {
  at = skipBlanks(at, end);
  if (at == end || !(*at >= '0' && *at <= '9')) return;
  double frequency = 0, level = 0;
  auto read = std::from_chars(at, end, frequency);
  if (read.ec != std::errc()) return;
  read = std::from_chars(skipBlanks(read.ptr, end), end, level);
  if (read.ec != std::errc()) return;
  points.emplace_back(frequency, level);
}

double levelAt(double f) {
  std::size_t upper = 0;
  while (upper < points.size() && points[upper].first < f) ++upper;
  if (upper == 0) return points.front().second;
  if (upper == points.size()) return points.back().second;
  const auto& low = points[upper - 1];
  const auto& high = points[upper];
  const double share = std::log(f / low.first) / std::log(high.first / low.first);
  return low.second + (high.second - low.second) * share;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  static char block[1 << 18];
  std::string carry;
  for (ssize_t got; (got = ::read(in, block, sizeof block)) > 0;) {
    const char* at = block;
    const char* end = block + got;
    while (const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) {
      if (carry.empty()) {
        takeLine(at, newline);
      } else {
        carry.append(at, newline);
        takeLine(carry.data(), carry.data() + carry.size());
        carry.clear();
      }
      at = newline + 1;
    }
    carry.append(at, end);
  }
  ::close(in);
  if (!carry.empty()) takeLine(carry.data(), carry.data() + carry.size());
  if (points.size() < 2) return 1;
  const double bands[13] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 10000, 12500, 16000, 20000};
  std::string text;
  char number[32];
  for (double f : bands) {
    const auto end = std::to_chars(number, number + sizeof number, static_cast<float>(levelAt(f))).ptr;
    text.append(number, end).push_back('\n');
  }
  const std::string temporary = std::string(argv[2]) + ".floor-tmp";
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || ::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(out) != 0)
    return 1;
  ::close(out);
  if (std::rename(temporary.c_str(), argv[2]) != 0) return 1;
  // The folder flushed too, as a save is, so that the new name survives a crash.
  const std::string name = argv[2];
  const auto slash = name.find_last_of('/');
  const int folder = ::open(slash == std::string::npos ? "." : name.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0 || ::fsync(folder) != 0) return 1;
  ::close(folder);
  return 0;
}
