/*
 * Hands an address to the desktop, or only notes it down once recording is switched on. Launching
 * returns at once and a later callback logs a failure.
 */
#include "platform/opener.h"

#include <cstdio>

#include <gio/gio.h>

#include "shell/fs_util.h"

namespace velmor::platform {

namespace {

bool recording = false;
std::vector<std::string> recorded_addresses;

void launched(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    std::fprintf(stderr, "[window] could not open %s: %s\n", lossy_utf8(static_cast<char*>(data)).c_str(),
                 error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  g_free(data);
}

}  // namespace

void open_address(const std::string& uri) {
  if (recording) {
    recorded_addresses.push_back(uri);
    return;
  }
  // The callback gets its own copy of the address, as `uri` may be gone when it runs; `launched`
  // frees it.
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, launched, g_strdup(uri.c_str()));
}

void record_opened_addresses_instead() { recording = true; }

std::vector<std::string> take_opened_addresses() {
  std::vector<std::string> out = std::move(recorded_addresses);
  // Moving leaves the vector's contents unspecified, so it is emptied explicitly.
  recorded_addresses.clear();
  return out;
}

}  // namespace velmor::platform
