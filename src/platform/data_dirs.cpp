/*
 * Joins the application identifier to the per-user base directories GLib reports, or answers an
 * error text.
 */
#include "platform/data_dirs.h"

#include <glib.h>

#include "config/app_config.h"

namespace velmor::platform {

namespace {

DirResult below(const char* base, const char* what) {
  // A relative base would depend on the working directory, so it is refused like a missing one.
  if (!base || !*base || base[0] != '/') return std::string("no absolute ") + what + " directory for this user";
  return fs::path(base) / app_config().identifier;
}

}  // namespace

DirResult user_data_dir() { return below(g_get_user_data_dir(), "data"); }
DirResult user_config_dir() { return below(g_get_user_config_dir(), "configuration"); }
DirResult user_cache_dir() { return below(g_get_user_cache_dir(), "cache"); }

}  // namespace velmor::platform
