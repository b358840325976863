#include "platform/automation.h"

#include <cstdio>

#include "platform/host.h"
#include "platform/host_window.h"

namespace velmor::platform {

namespace {

WebKitWebView* main_view(WebKitAutomationSession*, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  HostWindow* main = host.find_window("main");
  if (!main) main = host.find_window("primary");
  if (!main) {
    std::fprintf(stderr, "[window] automation asked for a view before the main window exists\n");
    return nullptr;
  }
  return main->view;
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void on_session(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host.context.config->product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(host.context.config->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(main_view), data);
}

}  // namespace

void enable_automation(WebKitWebContext* context, Host& host) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_session), &host);
}

void close_window_with_view(HostWindow& window) {
  g_signal_connect(window.view, "close", G_CALLBACK(on_view_close), window.gtk_window);
}

}  // namespace velmor::platform
