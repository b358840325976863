#pragma once
// The system-wide new-note shortcut Control+Super+O: a passive key grab on the X11 root window,
// on a connection of its own, read from the main loop.
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace velmor::platform {

class Host;

// Holds the grab; releasing it ends the grab and closes the connection.
class KeyGrab {
 public:
  virtual ~KeyGrab() = default;
};

// The handler runs on the main thread with true for a press and false for a release; held keys
// repeat as presses only. Before the handler, `press_time` gets each press's X server time, so
// a window the press brings forward can be given the focus with it (the window manager refuses
// the focus to a window that asks with an older time than the window that has it). The error
// text when there is no X11 display or the grab is refused.
std::variant<std::unique_ptr<KeyGrab>, std::string> grab_new_note_key(std::function<void(bool pressed)> handler,
                                                                       std::function<void(unsigned long)> press_time);

// Setup's step: registers the shortcut with the application state. A failure is only logged;
// the program runs without the shortcut.
void register_global_new_note_shortcut(Host& host);

}  // namespace velmor::platform
