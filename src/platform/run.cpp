#include "platform/run.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include <gtk/gtk.h>

#include "platform/app_setup.h"
#include "platform/context_thread.h"
#include "platform/desktop_notice.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/restart.h"
#include "platform/launch_options.h"
#include "platform/run_events.h"
#include "platform/updater_setup.h"
#include "platform/web_context.h"
#include "platform/window_icon.h"
#include "shell/env_files.h"
#include "shell/task_runtime.h"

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
  set_default_window_icon();
  // The configured windows exist before setup runs, and the main window is shown once setup has
  // put back its saved placement: shown first and hidden again to be placed, a window the window
  // manager was still taking on could come back without its maximised or full-screen state.
  WindowConfig main_config = host.context.config->main_window;
  main_config.visible = false;
  HostWindow& main = host.open_window(main_config);
  // The program outlives its hidden main window; only the quit path ends it.
  g_application_hold(application);
  add_show_main_window_action(host);
  if (auto fatal = run_setup(host)) {
    std::fprintf(stderr, "%s\n", fatal->c_str());
    host.exit_status = 1;
    host.for_each_window([](HostWindow& window) { gtk_widget_hide(GTK_WIDGET(window.gtk_window)); });
    g_application_quit(application);
    return;
  }
  if (host.context.config->main_window.visible) main.show_as_configured(host.context.config->main_window);
}

}  // namespace

int run(int argc, char** argv) {
  return_freed_memory_promptly();
  record_launch_options(parse_launch_options(argc, argv));
  if (launch_options().version) {
    std::printf("Velmor %s\n", VELMOR_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  record_executable_path();
  const bool automation = launch_options().automation;
  const bool single_instance = !automation || launch_options().single_instance;

  load_environment_files();
  ApplicationContext context = build_context_on_large_stack();

  // Lives until the process ends: background threads started at setup keep reaching it.
  auto* host = new Host(context, automation);
  host->updater_public_key = updater_key_override().value_or(context.config->updater.public_key);
  install_updater_settings(*context.config, host->updater_public_key);

  // Under automation several instances run side by side, each driven by its own session,
  // unless the test is about a second launch.
  GApplicationFlags flags = single_instance ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  GtkApplication* application = gtk_application_new(context.config->identifier.c_str(), flags);
  host->application = application;
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), host);
  attach_run_events(*host);

  // Our own options are read above; GApplication sees only the program name.
  char* program[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(application), 1, program);
  if (host->restart_after_exit) {
    // Everything is written and every window closed: the update's program takes over.
    std::string error = restart_program();
    std::fprintf(stderr, "[updater] restart failed: %s\n", error.c_str());
    return 1;
  }
  return status != 0 ? status : host->exit_status;
}

}  // namespace velmor::platform
