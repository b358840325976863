/*
 * Holds long answers cut into pieces until they are fetched or given up. keep() cuts a text and
 * files it under its token; piece() hands out one piece at a time and restarts that answer's time
 * limit. An answer leaves with its last piece, by age, by being pushed out, or through clear().
 * Age and being pushed out leave a reason in dropped_, which piece() looks up for a token it no
 * longer holds.
 */
#include "platform/answer_pieces.h"

#include <algorithm>

namespace velmor::platform {

namespace {

// UTF-8 continuation bytes are 10xxxxxx: 0xA9 & 0xC0 is 0x80, while a lead byte such as 0xC3 gives
// 0xC0.
bool continues_a_character(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Enough to name every answer a page could have lost lately.
constexpr std::size_t kDroppedRemembered = 64;

static_assert(AnswerPieces::kKeptFor == std::chrono::seconds(60) && AnswerPieces::kMaxKept == 8,
              "the refusals below name both bounds");
constexpr const char* kDroppedForAge = "the answer was dropped: its next piece was not asked for within 60 s";
constexpr const char* kDroppedForCount = "the answer was dropped: more than 8 long answers were waiting";

}  // namespace

void AnswerPieces::drop(std::unordered_map<std::string, Kept>::iterator it, const char* reason) {
  // The token is copied before erase() destroys the entry it belongs to.
  dropped_.emplace_back(it->first, reason);
  if (dropped_.size() > kDroppedRemembered) dropped_.pop_front();
  kept_.erase(it);
}

std::size_t AnswerPieces::keep(std::string token, std::string text, Clock::time_point now) {
  Kept kept;
  for (std::size_t at = 0; at < text.size();) {
    kept.starts.push_back(at);
    std::size_t end = at + kPieceBytes;
    // With pieces of 1048576 bytes, an ASCII text of 2621440 starts pieces at 0, 1048576 and
    // 2097152; the end appended below makes four marks and a count of 3.
    if (end >= text.size()) break;
    // Back to the start of the character the cut would split (at most three bytes).
    while (end > at + 1 && continues_a_character(static_cast<unsigned char>(text[end]))) --end;
    at = end;
  }
  kept.starts.push_back(text.size());
  kept.text = std::move(text);
  kept.last_asked = now;
  const std::size_t count = kept.starts.size() - 1;
  while (kept_.size() >= kMaxKept) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                   [](const auto& a, const auto& b) { return a.second.last_asked < b.second.last_asked; });
    drop(oldest, kDroppedForCount);
  }
  kept_.insert_or_assign(std::move(token), std::move(kept));
  return count;
}

AnswerPieces::Piece AnswerPieces::piece(std::string_view token, std::size_t index, Clock::time_point now) {
  (void)drop_stale(now);
  auto it = kept_.find(std::string(token));
  if (it == kept_.end()) {
    for (const auto& [gone, reason] : dropped_)
      if (gone == token) return {std::nullopt, reason};
    return {std::nullopt, "no such piece of an answer"};
  }
  if (index + 1 >= it->second.starts.size()) return {std::nullopt, "no such piece of an answer"};
  const auto& starts = it->second.starts;
  std::string out = it->second.text.substr(starts[index], starts[index + 1] - starts[index]);
  it->second.last_asked = now;
  // With three pieces starts has four marks, so index 2 is the last. starts refers into the entry,
  // hence the erase comes after its last use.
  if (index + 2 == starts.size()) kept_.erase(it);
  return {std::move(out), {}};
}

std::optional<AnswerPieces::Clock::time_point> AnswerPieces::drop_stale(Clock::time_point now) {
  std::optional<Clock::time_point> next;
  for (auto it = kept_.begin(); it != kept_.end();) {
    const Clock::time_point due = it->second.last_asked + kKeptFor;
    if (due <= now) {
      // Steps on before drop() erases the entry, which would invalidate the iterator.
      auto gone = it++;
      drop(gone, kDroppedForAge);
      continue;
    }
    if (!next || due < *next) next = due;
    ++it;
  }
  return next;
}

void AnswerPieces::clear() {
  kept_.clear();
  dropped_.clear();
  ++page_load_;
}

}  // namespace velmor::platform
