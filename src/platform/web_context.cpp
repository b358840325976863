/*
 * Builds the web context on a data manager rooted in the user's data and cache directories,
 * falling back to an ephemeral one. The URL schemes are registered before the context is returned,
 * so they are in place before a caller can load a page with it.
 */
#include "platform/web_context.h"

#include <cstdio>

#include "platform/asset_scheme.h"
#include "platform/automation.h"
#include "platform/data_dirs.h"
#include "platform/host.h"
#include "platform/interface_scheme.h"

namespace velmor::platform {

namespace {

WebKitWebsiteDataManager* persistent_data_manager() {
  DirResult data = user_data_dir();
  DirResult cache = user_cache_dir();
  // Both directories are needed: if only one lookup fails, nothing is stored in the other either.
  if (!std::holds_alternative<fs::path>(data) || !std::holds_alternative<fs::path>(cache)) {
    std::fprintf(stderr, "[window] no data directory for the web views; their storage will not persist\n");
    return webkit_website_data_manager_new_ephemeral();
  }
  std::string data_dir = (std::get<fs::path>(data) / "webdata").string();
  std::string cache_dir = (std::get<fs::path>(cache) / "webcache").string();
  return webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                         cache_dir.c_str(), nullptr);
}

}  // namespace

WebKitWebContext* create_web_context(Host& host) {
  WebKitWebsiteDataManager* manager = persistent_data_manager();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context keeps its own reference to the manager, so dropping this one does not destroy it.
  g_object_unref(manager);
  // Everything the views show comes from memory or local files; no page cache is worth keeping.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_interface_scheme(context, host);
  register_asset_scheme(context);
  if (host.automation) enable_automation(context, host);
  return context;
}

}  // namespace velmor::platform
