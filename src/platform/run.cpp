#include "platform/run.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include <gtk/gtk.h>

#include "platform/app_setup.h"
#include "platform/context_thread.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/launch_options.h"
#include "platform/web_context.h"
#include "shell/env_files.h"

namespace velmor::platform {

namespace {

namespace fs = std::filesystem;

void load_environment_files() {
  std::optional<fs::path> cwd;
  std::error_code error;
  fs::path current = fs::current_path(error);
  if (!error) cwd = current;
  load_env_files(env_file_candidates(fs::path(VELMOR_PROJECT_DIR), cwd));
}

void on_startup(GApplication* application, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  host.web_context = create_web_context(host);
  // The configured windows exist, visible, before setup runs.
  host.open_window(host.context.config->main_window);
  if (auto fatal = run_setup(host)) {
    std::fprintf(stderr, "%s\n", fatal->c_str());
    host.exit_status = 1;
    host.for_each_window([](HostWindow& window) { gtk_widget_hide(GTK_WIDGET(window.gtk_window)); });
    g_application_quit(application);
  }
}

// The first activation follows start-up; a later one is a second launch of the program, which
// brings the main window forward.
void on_activate(GApplication*, gpointer data) {
  static bool first = true;
  auto& host = *static_cast<Host*>(data);
  if (first || host.exit_status != 0) {
    first = false;
    return;
  }
  if (AppWindow* main = host.main_window()) {
    main->show();
    main->unminimize();
    main->set_focus();
  }
}

}  // namespace

int run(int argc, char** argv) {
  record_launch_options(parse_launch_options(argc, argv));
  const bool automation = launch_options().automation;

  load_environment_files();
  ApplicationContext context = build_context_on_large_stack();

  // Lives until the process ends: background threads started at setup keep reaching it.
  auto* host = new Host(context, automation);
  host->updater_public_key = updater_key_override().value_or(context.config->updater.public_key);

  // Under automation several instances run side by side, each driven by its own session.
  GApplicationFlags flags = automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  GtkApplication* application = gtk_application_new(context.config->identifier.c_str(), flags);
  host->application = application;
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), host);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), host);

  // Our own options are read above; GApplication sees only the program name.
  char* program[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(application), 1, program);
  return status != 0 ? status : host->exit_status;
}

}  // namespace velmor::platform
