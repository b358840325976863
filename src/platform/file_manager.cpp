/*
 * Asks the session bus's file manager to show a path and, when that call fails, launches the
 * default handler for the folder's URI. The helpers answer an empty optional for success and an
 * error text for failure, so a set value sends the caller on to the next way. The calls are
 * synchronous: the calling thread waits, up to five seconds for the file manager's reply.
 */
#include "platform/file_manager.h"

#include <gio/gio.h>

#include <string>

namespace velmor::platform {

namespace {

std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// ShowItems selects the file in a window of its folder; ShowFolders opens the folder.
std::optional<std::string> call_file_manager(const char* method, const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return text;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", method,
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string text = error ? error->message : "the file manager did not answer";
    g_clear_error(&error);
    return text;
  }
  g_variant_unref(reply);
  return std::nullopt;
}

std::optional<std::string> open_with_default_handler(const std::string& folder_uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error ? error->message : "no application opens folders";
  g_clear_error(&error);
  return text;
}

}  // namespace

// For /v/a.md outside OpenFolder mode, the bus call gets the file's URI and the fallback opens /v.
// When both fail, the caller gets the fallback's error text.
std::optional<RevealFailure> reveal_in_file_manager(const std::filesystem::path& path, RevealMode mode) {
  const std::filesystem::path folder = mode == RevealMode::OpenFolder ? path : path.parent_path();
  auto failed = call_file_manager(mode == RevealMode::OpenFolder ? "ShowFolders" : "ShowItems", file_uri(path));
  if (!failed) return std::nullopt;
  if (auto fallback = open_with_default_handler(file_uri(folder))) return RevealFailure{false, *fallback};
  return std::nullopt;
}

}  // namespace velmor::platform
