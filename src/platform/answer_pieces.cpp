#include "platform/answer_pieces.h"

namespace velmor::platform {

namespace {

bool continues_a_character(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t AnswerPieces::keep(std::string token, std::string text) {
  Kept kept;
  for (std::size_t at = 0; at < text.size();) {
    kept.starts.push_back(at);
    std::size_t end = at + kPieceBytes;
    if (end >= text.size()) break;
    // Back to the start of the character the cut would split (at most three bytes).
    while (end > at + 1 && continues_a_character(static_cast<unsigned char>(text[end]))) --end;
    at = end;
  }
  kept.starts.push_back(text.size());
  kept.text = std::move(text);
  const std::size_t count = kept.starts.size() - 1;
  kept_.insert_or_assign(std::move(token), std::move(kept));
  return count;
}

std::optional<std::string> AnswerPieces::piece(std::string_view token, std::size_t index) {
  auto it = kept_.find(std::string(token));
  if (it == kept_.end() || index + 1 >= it->second.starts.size()) return std::nullopt;
  const auto& starts = it->second.starts;
  std::string out = it->second.text.substr(starts[index], starts[index + 1] - starts[index]);
  if (index + 2 == starts.size()) kept_.erase(it);
  return out;
}

}  // namespace velmor::platform
