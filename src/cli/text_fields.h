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
// its end has come, a line cut by a block's end held until the rest of it comes. `line` is
// called as line(text, false); a line longer than 1 MiB is never held: it is passed over to
// its end and handed on as line({}, true), so that it still counts as one line.
class LineSplitter {
 public:
  static constexpr std::size_t LONGEST_LINE = 1 << 20;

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
    hold(block.substr(start));
  }
  template <typename Take>
  void finish(Take&& line) {
    if (overLong_) line(std::string_view(), true);
    else if (!pending_.empty()) line(std::string_view(pending_), false);
    pending_.clear();
    overLong_ = false;
  }

 private:
  template <typename Take>
  void hand(std::string_view part, Take& line) {
    if (overLong_ || pending_.size() + part.size() > LONGEST_LINE) {
      overLong_ = false;
      pending_.clear();
      line(std::string_view(), true);
    } else if (pending_.empty()) {
      line(part, false);
    } else {
      pending_.append(part);
      line(std::string_view(pending_), false);
      pending_.clear();
    }
  }
  void hold(std::string_view part) {
    if (overLong_) return;
    if (pending_.size() + part.size() > LONGEST_LINE) {
      overLong_ = true;
      pending_.clear();
      pending_.shrink_to_fit();
      return;
    }
    pending_.append(part);
  }
  std::string pending_;
  bool afterCr_ = false;
  bool overLong_ = false;  // the line in hand is longer than LONGEST_LINE: passed over to its end
};

}  // namespace mirto::cli
