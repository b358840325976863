#pragma once
// Pointer presses reach the page after the keys typed before them. The web view hands keys and
// pointer events to the page through separate queues, each waiting for the page to finish the
// event before it sends the next: while the page is slow with a run of keys, a click overtakes
// the keys still queued, and they land wherever the click took the caret (another page).
// The host counts the key presses it hands to the view, the page reports each keydown it
// receives, and a press (with the motion, release and scrolls after it) that comes while keys
// are still on their way is held and handed on in order once the page has seen them all. When
// the page reports nothing for a while (a key it never received), the held events go on anyway.
#include <cstdint>
#include <deque>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmor::platform {

class HostWindow;

struct InputOrder {
  std::uint64_t keys_sent = 0;
  std::uint64_t keys_seen = 0;
  // The keys to wait for before the held events: those sent before the first of them.
  std::uint64_t keys_before_held = 0;
  std::deque<GdkEvent*> held;
  guint give_up = 0;
  bool replaying = false;
};

// How long the page may report no keydown before held pointer events go on regardless. A busy
// machine can keep a page on one key for most of a second, right after a long page opens.
inline constexpr guint kHeldPointerPatienceMs = 2000;

void keep_pointer_behind_keys(HostWindow& window);
void forget_input_order(HostWindow& window);

// A key press the view has taken for the page (not one it handed back unhandled).
void note_key_sent(HostWindow& window);

// The page-side counter every page gets at document start, and its policy source.
const std::string& keydown_counter_script_hash();

}  // namespace velmor::platform
