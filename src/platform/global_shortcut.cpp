#include "platform/global_shortcut.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <glib-unix.h>

#include "platform/host.h"
#include "shell/global_shortcut.h"

// Last: the X11 headers define macros (None, Status) that clash with names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmor::platform {

namespace {

// Grab errors arrive asynchronously through the process-wide error handler; while the grab is
// made, errors of our connection are counted here and those of others go on as before.
Display* trapped_display = nullptr;
int trapped_errors = 0;
XErrorHandler previous_handler = nullptr;

int count_error(Display* display, XErrorEvent* event) {
  if (display == trapped_display) {
    ++trapped_errors;
    return 0;
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

// The modifier bit a key symbol is mapped to, or 0.
unsigned modifier_of(Display* display, KeySym symbol) {
  KeyCode code = XKeysymToKeycode(display, symbol);
  if (code == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == code) {
        mask = 1u << modifier;
        break;
      }
  XFreeModifiermap(map);
  return mask;
}

class X11KeyGrab final : public KeyGrab {
 public:
  X11KeyGrab(Display* display, std::function<void(bool)> handler, std::function<void(unsigned long)> press_time)
      : display_(display), handler_(std::move(handler)), press_time_(std::move(press_time)) {}

  ~X11KeyGrab() override {
    if (watch_) g_source_remove(watch_);
    ungrab();
    XCloseDisplay(display_);
  }

  std::optional<std::string> grab() {
    root_ = DefaultRootWindow(display_);
    keycode_ = XKeysymToKeycode(display_, XK_o);
    if (keycode_ == 0) return std::string("the keyboard has no O key");
    unsigned super = modifier_of(display_, XK_Super_L);
    if (super == 0) super = Mod4Mask;
    modifiers_ = ControlMask | super;
    // The grab must hold whatever lock keys are on; each combination is a grab of its own.
    unsigned num_lock = modifier_of(display_, XK_Num_Lock);
    for (unsigned locks : {0u, unsigned(LockMask), num_lock, unsigned(LockMask) | num_lock}) push_variant(modifiers_ | locks);

    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    if (!detectable) std::fputs("[shortcut] the X server cannot report held keys without repeated releases\n", stderr);

    XSync(display_, False);
    trapped_display = display_;
    trapped_errors = 0;
    previous_handler = XSetErrorHandler(count_error);
    for (unsigned mask : variants_) XGrabKey(display_, keycode_, mask, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(previous_handler);
    trapped_display = nullptr;
    if (trapped_errors > 0) {
      ungrab();
      return std::string("another program holds Control+Super+O");
    }
    watch_ = g_unix_fd_add(ConnectionNumber(display_), G_IO_IN, on_readable, this);
    drain();
    return std::nullopt;
  }

 private:
  void push_variant(unsigned mask) {
    for (unsigned known : variants_)
      if (known == mask) return;
    variants_.push_back(mask);
  }

  void ungrab() {
    for (unsigned mask : variants_) XUngrabKey(display_, keycode_, mask, root_);
    XSync(display_, False);
  }

  static gboolean on_readable(gint, GIOCondition, gpointer self) {
    static_cast<X11KeyGrab*>(self)->drain();
    return G_SOURCE_CONTINUE;
  }

  // Xlib may already hold events it read while answering another request, so everything
  // queued is taken, not only what the socket signalled.
  void drain() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      if (event.xkey.keycode != keycode_) continue;
      if (event.type == KeyPress && press_time_) press_time_(event.xkey.time);
      handler_(event.type == KeyPress);
    }
  }

  Display* display_;
  std::function<void(bool)> handler_;
  std::function<void(unsigned long)> press_time_;
  Window root_ = 0;
  KeyCode keycode_ = 0;
  unsigned modifiers_ = 0;
  std::vector<unsigned> variants_;
  guint watch_ = 0;
};

}  // namespace

std::variant<std::unique_ptr<KeyGrab>, std::string> grab_new_note_key(std::function<void(bool pressed)> handler,
                                                                       std::function<void(unsigned long)> press_time) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::string("no X11 display to grab the key on");
  Display* display = XOpenDisplay(name);
  if (!display) return std::string("the X11 display ") + name + " cannot be opened";
  auto grab = std::make_unique<X11KeyGrab>(display, std::move(handler), std::move(press_time));
  if (auto error = grab->grab()) return *error;
  return std::unique_ptr<KeyGrab>(std::move(grab));
}

void register_global_new_note_shortcut(Host& host) {
  if (AppState* state = host.state()) velmor::register_global_new_note_shortcut(host, *state);
}

}  // namespace velmor::platform
