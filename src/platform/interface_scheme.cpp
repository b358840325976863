/*
 * Answers WebKit's requests for the interface scheme. Registration hands WebKit the handler with
 * the Host as its data, so the Host must outlive that use. For each request the handler checks the
 * address, gathers the hashes of the injected scripts and passes them with the path to the file
 * lookup, whose answer may carry a policy header.
 */
#include "platform/interface_scheme.h"

#include <string>
#include <vector>

#include "config/embedded_assets.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/input_order.h"
#include "platform/pointer_drag.h"
#include "platform/scheme_response.h"

namespace velmor::platform {

namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return finish_scheme_request_empty(request, 400);
  const char* uri_host = g_uri_get_host(uri);
  bool ours = uri_host && g_ascii_strcasecmp(uri_host, "localhost") == 0;
  // The path leaves out the query, so "/index.html?mode=x" looks up "/index.html". It is copied
  // because the parsed strings die with the unref.
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  if (!ours) return finish_scheme_request_empty(request, 404);

  // The page's policy admits the bridge that its own window injected.
  std::vector<std::string> injected;
  // Read anew for each request, since renew_bridge replaces the hash on every load.
  if (HostWindow* window = host.window_for_view(webkit_uri_scheme_request_get_web_view(request)))
    injected.push_back(window->bridge_hash);
  injected.push_back(drag_region_script_hash());
  injected.push_back(keydown_counter_script_hash());

  auto answer = serve_interface_path(path, injected);
  if (!answer) return finish_scheme_request_empty(request, 404);
  HeaderList headers;
  if (answer->content_security_policy) headers.emplace_back("Content-Security-Policy", *answer->content_security_policy);
  // On the heap so the body can outlive this call uncopied: the GBytes points into the vector and
  // deletes it with its last reference.
  auto* bytes = new std::vector<std::uint8_t>(std::move(answer->body));
  GBytes* body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
                                            bytes);
  finish_scheme_request(request, 200, answer->mime, body, headers);
  g_bytes_unref(body);
}

}  // namespace

void register_interface_scheme(WebKitWebContext* context, Host& host) {
  webkit_web_context_register_uri_scheme(context, kInterfaceScheme, serve, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kInterfaceScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kInterfaceScheme);
}

}  // namespace velmor::platform
