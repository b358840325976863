#pragma once
// Answers too long to hand the page in one reply: turning a text of tens of megabytes into a
// script string and passing it to the web process holds the main thread for hundreds of
// milliseconds, so such an answer is kept here and the bridge asks for it piece by piece, each
// piece a short reply of its own. Main thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmor::platform {

class AnswerPieces {
 public:
  // About a millisecond or two of the main thread per piece.
  static constexpr std::size_t kPieceBytes = 1 << 20;

  static bool worth_pieces(std::size_t bytes) { return bytes > kPieceBytes; }
  // Keeps `text` under `token` (unguessable, chosen by the caller); how many pieces it has. Each
  // piece ends on a whole UTF-8 character.
  std::size_t keep(std::string token, std::string text);
  // Piece `index` of the answer under `token`, or none. Asking for the last piece forgets it.
  std::optional<std::string> piece(std::string_view token, std::size_t index);
  // A page that reloads asks for none of what it was owed.
  void clear() { kept_.clear(); }
  std::size_t kept_answers() const { return kept_.size(); }

 private:
  struct Kept {
    std::string text;
    std::vector<std::size_t> starts;  // of each piece, then the text's end
  };
  std::unordered_map<std::string, Kept> kept_;
};

}  // namespace velmor::platform
