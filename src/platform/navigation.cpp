/*
 * Decides for each navigation in a web view whether it proceeds, goes to the desktop or is
 * dropped. The policy handler classifies the address and answers the decision at once; an address
 * for the system is opened only after a user's action, and other refused ones are logged. Requests
 * to create a new view get none.
 */
#include "platform/navigation.h"

#include <cstdio>
#include <string>

#include "config/permissions.h"
#include "platform/opener.h"
#include "shell/fs_util.h"

namespace velmor::platform {

namespace {

void log_refusal(const char* uri) {
  std::fprintf(stderr, "[window] refused to load %s\n", lossy_utf8(uri ? uri : "").c_str());
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is downloaded: a response the view cannot show is dropped.
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    // TRUE tells WebKit the decision has been answered, so its default handling does not run.
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A missing address becomes an empty text, which does not parse and is refused, so open_address
  // below never gets a null pointer.
  NavigationTarget target = classify_navigation(uri ? uri : "");
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (target == NavigationTarget::Interface && !new_window) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Only the user's own click sends a link out; a script cannot open things on its own.
  bool by_user = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                 webkit_navigation_action_is_user_gesture(action);
  // An interface page asked for in a new window is ignored without a log line.
  if (target == NavigationTarget::System && by_user)
    open_address(uri);
  else if (target != NavigationTarget::Interface)
    log_refusal(uri);
  return TRUE;
}

// Windows are opened by the host's own operation, never by the page.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

NavigationTarget classify_navigation(std::string_view uri) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return NavigationTarget::Refused;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  // A port of -1 means the address names none, so localhost with ":80" is not ours. Scheme and
  // host belong to `parsed`, so they are compared before it is released.
  bool ours = scheme && g_ascii_strcasecmp(scheme, "velmor") == 0 && host && g_ascii_strcasecmp(host, "localhost") == 0 &&
              !g_uri_get_userinfo(parsed) && g_uri_get_port(parsed) == -1;
  g_uri_unref(parsed);
  if (ours) return NavigationTarget::Interface;
  if (opener_address_allowed(uri)) return NavigationTarget::System;
  return NavigationTarget::Refused;
}

void attach_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
}

}  // namespace velmor::platform
