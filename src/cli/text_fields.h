// Small pieces of text handling the command line's readers and writers share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirto::cli {

// `text` without blanks and tabs at either end.
std::string_view trimmed(std::string_view text);

// A field of an input for a one-line message: trimmed, then quoted as quotedExcerpt quotes.
std::string quotedField(std::string_view field);

// The lines of `text`, ended by LF, CR LF or CR; a last line without an end counts too.
std::vector<std::string_view> splitLines(std::string_view text);

// A text of the command line (a title) as a set keeps it: from the locale's encoding into
// CP437, '?' for what CP437 lacks and for control codes, which would end a line or the whole
// data file, with a warning on standard error that names `what` and the first such character.
std::string commandLineText(std::string_view text, std::string_view what);

// The lines of a text that comes in blocks, ended by LF, CR LF or CR: each handed on as soon as
// its end has come, a line cut by a block's end held until the rest of it comes. A line that
// has not ended after 1 MiB ends there.
class LineSplitter {
 public:
  template <typename Take>
  void take(std::string_view block, Take&& line) {
    if (afterCr_ && !block.empty()) {
      afterCr_ = false;
      if (block.front() == '\n') block.remove_prefix(1);
    }
    const bool crs = block.find('\r') != std::string_view::npos;
    std::size_t start = 0;
    while (start < block.size()) {
      const std::size_t end = crs ? block.find_first_of("\r\n", start) : block.find('\n', start);
      if (end == std::string_view::npos) break;
      hand(block.substr(start, end - start), line);
      start = end + 1;
      if (block[end] == '\r') {
        if (start == block.size()) afterCr_ = true;
        else if (block[start] == '\n') ++start;
      }
    }
    pending_.append(block.substr(start));
    if (pending_.size() >= LONGEST_LINE) {
      line(std::string_view(pending_));
      pending_.clear();
    }
  }
  template <typename Take>
  void finish(Take&& line) {
    if (!pending_.empty()) line(std::string_view(pending_));
    pending_.clear();
  }

 private:
  static constexpr std::size_t LONGEST_LINE = 1 << 20;
  template <typename Take>
  void hand(std::string_view part, Take& line) {
    if (pending_.empty()) {
      line(part);
      return;
    }
    pending_.append(part);
    line(std::string_view(pending_));
    pending_.clear();
  }
  std::string pending_;
  bool afterCr_ = false;
};

}  // namespace mirto::cli
