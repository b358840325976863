#include "vault/streamed_count.h"

#include <algorithm>

#include "vault/ascii_caseless.h"
#include "vault/search_text.h"

namespace velmor {

namespace {

constexpr auto npos = std::string_view::npos;
// Recent bytes kept beyond what the snippet's lead needs, so that they are trimmed seldom.
constexpr std::size_t kRecentSlack = 32;
// How much of a text's end is collapsed for its last bytes before the whole text is.
constexpr std::size_t kTailProbe = 64;

// The collapsed text, and where in it the text's byte `at` (not white space) landed.
struct CollapsedAt final : WordRunSink {
  CollapsedAt(std::string_view text, std::size_t at) : text(text), at(at) {}
  void run(std::string_view words) override {
    if (!out.empty()) out.push_back(' ');
    const auto start = static_cast<std::size_t>(words.data() - text.data());
    if (at >= start && at < start + words.size()) found = out.size() + (at - start);
    out.append(words);
  }
  std::string_view text;
  std::size_t at;
  std::size_t found = npos;
  std::string out;
};

}  // namespace

StreamedCaselessCount::StreamedCaselessCount(std::string_view needle)
    : needle_(needle), spans_words_(needle_.find(' ') != std::string::npos) {}

void StreamedCaselessCount::text(std::string_view text) {
  if (spans_words_) for_each_word_run(text, *this);
  else count_in_words(text);
}

void StreamedCaselessCount::count_in_words(std::string_view text) {
  const QueryMatches matches = count_ascii_caseless(text, needle_);
  if (!first_) {
    if (!matches.first) {
      keep_tail(text);
      return;
    }
    start_window(text, *matches.first);
  } else if (window_.size() < window_wanted_) {
    extend_window(text);
  }
  count_ += matches.count;
}

void StreamedCaselessCount::keep_tail(std::string_view text) {
  // The end of a text collapses to the end of its collapsed form, but for a space that the cut
  // may drop in front: whatever comes out is the collapsed text's own last bytes. A text whose
  // end is mostly white space is collapsed whole.
  std::string tail;
  if (text.size() > kTailProbe) {
    const std::size_t cut = next_char_boundary(text, text.size() - kTailProbe);
    tail = collapse_whitespace(text.substr(cut));
    if (tail.size() >= kSnippetWindowBefore) {
      recent_ = std::move(tail);
      return;
    }
  }
  tail = collapse_whitespace(text);
  if (tail.empty()) return;
  if (!recent_.empty()) recent_ += ' ';
  recent_ += tail;
  const std::size_t keep = kSnippetWindowBefore + kRecentSlack;
  if (recent_.size() > 2 * keep) recent_.erase(0, recent_.size() - keep);
}

void StreamedCaselessCount::start_window(std::string_view text, std::size_t at) {
  CollapsedAt collapsed(text, at);
  for_each_word_run(text, collapsed);
  window_ = std::move(recent_);
  if (!window_.empty()) window_ += ' ';
  first_ = window_.size() + collapsed.found;
  window_ += collapsed.out;
  window_wanted_ = *first_ + needle_.size() + kSnippetWindowAfter;
  if (window_.size() > window_wanted_) window_.resize(window_wanted_);
}

void StreamedCaselessCount::extend_window(std::string_view text) {
  const std::string more = collapse_whitespace(text);
  if (more.empty()) return;
  window_ += ' ';
  window_ += more;
  if (window_.size() > window_wanted_) window_.resize(window_wanted_);
}

void StreamedCaselessCount::run(std::string_view words) {
  if (size_ > 0) append(" ");
  append(words);
}

void StreamedCaselessCount::append(std::string_view bytes) {
  const std::size_t n = needle_.size();
  const std::size_t p = size_;
  // A match that starts in the bytes before and ends in these: at most one, since the next
  // would start after its end.
  if (p > 0 && resume_ < p) {
    const std::size_t tail = std::min(recent_.size(), n - 1);
    const std::size_t tail_start = p - tail;
    probe_.assign(recent_, recent_.size() - tail, tail);
    probe_.append(bytes.substr(0, n - 1));
    const std::size_t at = find_ascii_caseless(probe_, resume_ > tail_start ? resume_ - tail_start : 0, needle_);
    if (at != npos && at < tail) found(tail_start + at, p);
  }
  for (std::size_t at = find_ascii_caseless(bytes, std::max(resume_, p) - p, needle_); at != npos;
       at = find_ascii_caseless(bytes, at + n, needle_))
    found(p + at, p);

  if (first_) {
    // The window reaches these bytes at `have`, never before them.
    const std::size_t have = window_start_ + window_.size();
    if (have < window_wanted_) {
      const std::size_t from = have - p;
      const std::size_t take = std::min(bytes.size() - from, window_wanted_ - have);
      window_.append(bytes.substr(from, take));
    }
  }

  const std::size_t keep = n + kSnippetWindowBefore + kRecentSlack;
  if (bytes.size() >= keep) {
    recent_.assign(bytes.substr(bytes.size() - keep));
  } else {
    recent_.append(bytes);
    if (recent_.size() > 2 * keep) recent_.erase(0, recent_.size() - keep);
  }
  size_ = p + bytes.size();
}

void StreamedCaselessCount::found(std::size_t at, std::size_t bytes_start) {
  ++count_;
  resume_ = at + needle_.size();
  if (first_) return;
  // What of the window lies before the current bytes is among the recent ones; append() adds
  // the rest.
  window_start_ = at > kSnippetWindowBefore ? at - kSnippetWindowBefore : 0;
  window_wanted_ = at + needle_.size() + kSnippetWindowAfter;
  if (window_start_ < bytes_start) window_.assign(recent_, recent_.size() - (bytes_start - window_start_));
  first_ = at - window_start_;
}

std::string StreamedCaselessCount::snippet() const {
  if (!first_) return {};
  return make_snippet_around(window_, {*first_, *first_ + needle_.size()});
}

}  // namespace velmor
