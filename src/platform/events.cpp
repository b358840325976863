#include "platform/events.h"

#include <cstdio>
#include <string>

#include "json/json_writer.h"
#include "platform/bridge_script.h"
#include "platform/host_window.h"
#include "platform/run_events.h"
#include "platform/main_thread.h"

namespace velmor::platform {

namespace {

// A page that never says it is ready must not hold events without bound.
constexpr std::size_t kMaxPendingEvents = 4096;

std::string delivery_script(std::string_view event, const std::string& payload_text) {
  std::string name = event_payload_text(OrderedJson(std::string(event)));
  std::string fn = std::string("window.") + kEventDeliveryFunction;
  return "if (typeof " + fn + " === \"function\") " + fn + "(" + name + ", " + payload_text + ");";
}

void evaluate(HostWindow& window, const std::string& script) {
  webkit_web_view_evaluate_javascript(window.view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event != WEBKIT_LOAD_STARTED) return;
  auto* window = static_cast<HostWindow*>(self);
  window->events.ready = false;
  // A new document has said nothing yet, not even that it wants to hear of close requests.
  window->close_request_listeners = 0;
  window->quit_request_listeners = 0;
  // A page that navigates away while the program quits has nothing more to write.
  page_ready_to_quit(*window);
}

}  // namespace

std::string event_payload_text(const OrderedJson& payload) {
  try {
    return compact_json_text(payload);
  } catch (const JsonWriteError&) {
    // Only a system text can be other than UTF-8; the event still goes out, its bad bytes replaced.
    return payload.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  }
}

bool event_name_valid(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void deliver_event(HostWindow& window, std::string_view event, const std::string& payload_text) {
  expect_main_thread("deliver_event");
  std::string script = delivery_script(event, payload_text);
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
