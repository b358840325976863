#include "config/app_config.h"

#include <fmt/format.h>
#include <mutex>

namespace velmor {

namespace {

AppConfig make_config() {
  AppConfig c;
  c.product_name = "Velmor";
  c.version = "0.3.0";
  c.identifier = "com.velmor.app";
  c.main_window = WindowConfig{
      .label = "main",
      .url = "index.html",
      .width = 800,
      .height = 600,
      .resizable = true,
      .visible = true,
      .focused = true,
      .hidden_title = true,
      .file_drop = true,
      .zoom_hotkeys = false,
  };
  c.csp_directives = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      // Images and media come only from this host's own schemes: the interface's and asset://.
      "img-src 'self' data: blob: asset:",
      "font-src 'self' data:",
      // Commands travel through the web view's message handler, never over the network: an
      // "ipc.localhost" origin would only let a page reach a server on this machine's loopback.
      "connect-src 'self' ipc:",
      "media-src 'self' data: blob: asset:",
  };
  c.asset_scope_allow = {"**/*", "**/.app/**"};
  c.updater.endpoints = {"https://releases.velmor.app/desktop/latest.json"};
  // base64 of "untrusted comment: minisign public key …\n<key line>\n"; replaced at start-up by
  // VELMOR_UPDATER_PUBLIC_KEY when that is set.
  c.updater.public_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDU5QjU2QzNBRDNCMDg1QTEKUldTaGhiRFRPbXkxV1V"
      "NQzJkeFI3WFJiNWNObXNRVGxYWkxnbkR6OWxqbTF1eWpGNEpUZ3d1TDMK";
  return c;
}

}  // namespace

const AppConfig& app_config() {
  // Leaked on purpose: pool threads may still read it while static destructors run at exit.
  static const AppConfig* config = new AppConfig(make_config());
  return *config;
}

std::string content_security_policy(const std::vector<std::string>& extra_script_hashes) {
  std::string out;
  for (const auto& directive : app_config().csp_directives) {
    if (!out.empty()) out += "; ";
    out += directive;
    if (directive.rfind("script-src", 0) == 0)
      for (const auto& hash : extra_script_hashes) out += " " + hash;
  }
  return out;
}

}  // namespace velmor
