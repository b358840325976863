#pragma once
// Counting an ASCII query in a page's body text while the text walk reads it, without building
// the body text or a lower-cased copy: only the stretch around the first match that the snippet
// needs is collapsed and kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/fast_page_reader.h"
#include "vault/unicode_text.h"

namespace velmor {

// The matches, ignoring ASCII case, of `needle` (ASCII, no capital letters, trimmed) in the
// collapsed join of the texts given, as count_ascii_caseless over collapse_whitespace of the
// texts joined by spaces finds them, and the snippet around the first. Right where the texts
// hold neither of the two characters that lower-case to ASCII (see ascii_caseless.h).
class StreamedCaselessCount final : public BodyTextSink, private WordRunSink {
 public:
  explicit StreamedCaselessCount(std::string_view needle);

  void text(std::string_view text) override;

  std::uint64_t count() const { return count_; }
  // The snippet around the first match; empty when there is none.
  std::string snippet() const;

 private:
  // A query without a space lies within one word, and a text holds the same words as its part
  // of the collapsed text: it is counted in the texts as they are.
  void count_in_words(std::string_view text);
  void keep_tail(std::string_view text);
  void start_window(std::string_view text, std::size_t at);
  void extend_window(std::string_view text);

  // A query with a space may reach across texts and across white space that collapses: the
  // collapsed text is followed run by run.
  void run(std::string_view words) override;
  void append(std::string_view bytes);  // bytes of the collapsed text, in order
  void found(std::size_t at, std::size_t bytes_start);

  std::string needle_;
  bool spans_words_;
  std::uint64_t count_ = 0;

  // The collapsed text's last bytes, for the snippet's lead and, with a space in the query, for
  // a match that began before the current bytes.
  std::string recent_;

  std::size_t size_ = 0;    // with a space: bytes of the collapsed text so far
  std::size_t resume_ = 0;  // with a space: where the next match may start
  std::string probe_;

  // The snippet's stretch of the collapsed text (see kSnippetWindowBefore), once there is a
  // first match, at `first_` in it.
  std::optional<std::size_t> first_;
  std::string window_;
  std::size_t window_start_ = 0;   // with a space: where the window starts in the collapsed text
  std::size_t window_wanted_ = 0;  // where the window may stop (with a space: in the collapsed text)
};

}  // namespace velmor
