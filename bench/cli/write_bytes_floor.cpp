// The floor of `mirto chart -o`: a program that writes a file's bytes (read into memory first)
// as the program must write any output, a whole new file renamed over the old one: written to
// a temporary file in the same folder, flushed to the disk, renamed into place.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string bytes;
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  char block[65536];
  for (ssize_t n; (n = read(in, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
  close(in);
  const std::string temporary = std::string(argv[2]) + ".floor-tmp";
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(out) != 0) {
    return 1;
  }
  if (close(out) != 0) return 1;
  return std::rename(temporary.c_str(), argv[2]) == 0 ? 0 : 1;
}
