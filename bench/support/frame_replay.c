/* The floor of a screen benchmark: the least a program does to show the same screens. It
 * reads the frames, one file each, sets the terminal's raw mode, writes the first frame at
 * once and each further one when a key comes, and ends at the key after the last. The bytes
 * come from a run of mirto; see the benchmarks that use it. */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static char* readWhole(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  size_t capacity = 1 << 16, used = 0;
  char* bytes = malloc(capacity);
  for (;;) {
    if (used == capacity) bytes = realloc(bytes, capacity *= 2);
    ssize_t n = read(fd, bytes + used, capacity - used);
    if (n <= 0) break;
    used += (size_t)n;
  }
  close(fd);
  *size = used;
  return bytes;
}

static void writeAll(const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= (size_t)n;
  }
}

/* Whether the bytes hold a key besides the terminal's answers to the queries a frame holds:
 * control sequences (ESC [ ... final byte) and strings (ESC P or ESC _ ... ESC \\). An answer
 * and a key may come in one read. */
static int holdsKey(const char* input, ssize_t n) {
  ssize_t i = 0;
  while (i < n) {
    if (input[i] != 27) return 1;
    if (i + 1 >= n) return 0;
    char kind = input[i + 1];
    i += 2;
    if (kind == '[') {
      while (i < n && (input[i] < 0x40 || input[i] > 0x7E)) ++i;
      ++i;
    } else if (kind == 'P' || kind == '_') {
      while (i + 1 < n && !(input[i] == 27 && input[i + 1] == '\\')) ++i;
      i += 2;
    }
  }
  return 0;
}

static void waitForKey(void) {
  char input[4096];
  ssize_t n;
  do {
    n = read(STDIN_FILENO, input, sizeof input);
  } while (n > 0 && !holdsKey(input, n));
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char** frames = calloc((size_t)argc, sizeof *frames);
  size_t* sizes = calloc((size_t)argc, sizeof *sizes);
  for (int i = 1; i < argc; ++i) {
    frames[i] = readWhole(argv[i], &sizes[i]);
    if (frames[i] == NULL) return 2;
  }
  struct termios saved, raw;
  tcgetattr(STDIN_FILENO, &saved);
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) waitForKey();
    writeAll(frames[i], sizes[i]);
  }
  waitForKey();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
