#include "platform/events.h"

#include <cstdio>
#include <string>

#include "platform/bridge_script.h"
#include "platform/host_window.h"

namespace velmor::platform {

namespace {

// A page that never says it is ready must not hold events without bound.
constexpr std::size_t kMaxPendingEvents = 4096;

std::string delivery_script(std::string_view event, const Json& payload) {
  std::string name = Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string value = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string fn = std::string("window.") + kEventDeliveryFunction;
  return "if (typeof " + fn + " === \"function\") " + fn + "(" + name + ", " + value + ");";
}

void evaluate(HostWindow& window, const std::string& script) {
  webkit_web_view_evaluate_javascript(window.view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event == WEBKIT_LOAD_STARTED) static_cast<HostWindow*>(self)->events.ready = false;
}

}  // namespace

bool event_name_valid(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void deliver_event(HostWindow& window, std::string_view event, const Json& payload) {
  std::string script = delivery_script(event, payload);
  PageEvents& events = window.events;
  if (events.ready) return evaluate(window, script);
  if (events.pending_scripts.size() >= kMaxPendingEvents) {
    events.pending_scripts.pop_front();
    if (!events.overflow_logged) {
      std::fprintf(stderr, "[window] window \"%s\" is not taking events; dropping the oldest\n",
                   window.label().c_str());
      events.overflow_logged = true;
    }
  }
  events.pending_scripts.push_back(std::move(script));
}

void mark_page_ready(HostWindow& window) {
  PageEvents& events = window.events;
  events.ready = true;
  events.overflow_logged = false;
  while (!events.pending_scripts.empty()) {
    std::string script = std::move(events.pending_scripts.front());
    events.pending_scripts.pop_front();
    evaluate(window, script);
  }
}

void watch_page_loads(HostWindow& window) {
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

}  // namespace velmor::platform
