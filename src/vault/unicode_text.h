#pragma once
// Unicode white space and lower-casing for titles, folder names and search. White space is the
// Unicode White_Space property; lower-casing is the root locale's full mapping of the whole
// text (one character may become several, a capital sigma ending a word becomes the final sigma).
// Inputs are valid UTF-8 (they come from the JSON reader).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

bool is_unicode_white_space(char32_t c);

// The words of the text (maximal runs of non-white-space characters) joined by single spaces.
std::string collapse_whitespace(std::string_view text);

// Receives a text's words as collapse_whitespace joins them, without the joined copy: each run
// of words that already stand joined by single spaces in the text, in order. The collapsed text
// is the runs joined by single spaces.
class WordRunSink {
 public:
  virtual void run(std::string_view words) = 0;

 protected:
  ~WordRunSink() = default;
};
void for_each_word_run(std::string_view text, WordRunSink& sink);

std::string unicode_lowercase(std::string_view text);

// A byte range [start, end) of a text.
struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// A lower-cased text that can map its byte positions back to the characters they came from.
class LowercaseMap {
 public:
  explicit LowercaseMap(std::string_view source);

  const std::string& lowered() const { return lowered_; }
  // The source bytes of the characters whose lower-case forms hold the lowered bytes
  // [first, last] (both inclusive, last >= first).
  ByteSpan source_span(std::size_t first, std::size_t last) const;

 private:
  struct Segment {
    std::size_t dest_start, dest_len, src_start, src_len;
    bool changed;
  };
  std::size_t source_start_of(std::size_t dest, bool want_end) const;
  // Appends the full lower-case form of one word and its segments; false when ICU fails.
  static bool lower_word(std::string_view word, std::size_t src_base, std::string& out, std::vector<Segment>& segments);

  std::string lowered_;
  // Empty when the mapping is the identity (every character kept its length).
  std::vector<Segment> segments_;
};

// Moves a byte position of valid UTF-8 text to the next or the previous character boundary.
std::size_t next_char_boundary(std::string_view text, std::size_t pos);
std::size_t previous_char_boundary(std::string_view text, std::size_t pos);

}  // namespace velmor
