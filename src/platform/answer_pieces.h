#pragma once
// Answers too long to hand the page in one reply: turning a text of tens of megabytes into a
// script string and passing it to the web process holds the main thread for hundreds of
// milliseconds, so such an answer is kept here and the bridge asks for it piece by piece, each
// piece a short reply of its own. What a page never fetches must not stay: at most
// `kMaxKept` answers wait per web view (a new one drops the one asked for longest ago), each is
// dropped `kKeptFor` after it was kept or its last piece was asked for, and a new load of the
// page drops them all, as well as the answers its earlier load is still owed. Asking for a
// dropped answer is refused with the reason. Main thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmor::platform {

class AnswerPieces {
 public:
  using Clock = std::chrono::steady_clock;
  // About a millisecond or two of the main thread per piece.
  static constexpr std::size_t kPieceBytes = 1 << 20;
  // A page fetches its long answers one after another; eight waiting is already a page that
  // does not ask (each can be tens of megabytes).
  static constexpr std::size_t kMaxKept = 8;
  // The bridge asks for the next piece as soon as it has one; a minute is a page that stopped.
  static constexpr std::chrono::seconds kKeptFor{60};

  static bool worth_pieces(std::size_t bytes) { return bytes > kPieceBytes; }
  // Keeps `text` under `token` (unguessable, chosen by the caller); how many pieces it has. Each
  // piece ends on a whole UTF-8 character.
  std::size_t keep(std::string token, std::string text, Clock::time_point now = Clock::now());

  struct Piece {
    std::optional<std::string> text;
    std::string refusal;  // why there is none
  };
  // Piece `index` of the answer under `token`. Asking for the last piece forgets it.
  Piece piece(std::string_view token, std::size_t index, Clock::time_point now = Clock::now());
  // Drops the answers whose time is up; when the next one's is, if any is left.
  std::optional<Clock::time_point> drop_stale(Clock::time_point now);
  // A new load of the page asks for none of what it was owed.
  void clear();
  // Changes with each load of the page: an answer made for an earlier one is not kept.
  std::uint64_t page_load() const { return page_load_; }
  std::size_t kept_answers() const { return kept_.size(); }

  // Whether a timer to drop stale answers is pending (the host's; see script_reply.cpp).
  bool sweep_pending = false;

 private:
  struct Kept {
    std::string text;
    std::vector<std::size_t> starts;  // of each piece, then the text's end
    Clock::time_point last_asked;
  };
  void drop(std::unordered_map<std::string, Kept>::iterator it, const char* reason);

  std::unordered_map<std::string, Kept> kept_;
  // The tokens dropped lately and why, so that a late request is told.
  std::deque<std::pair<std::string, const char*>> dropped_;
  std::uint64_t page_load_ = 0;
};

}  // namespace velmor::platform
