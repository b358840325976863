/*
 * Runs WebKit print operations, for the host's request and for a page's own print call, through
 * one path. run_print prepares the settings, creates a job record and connects its signals, then
 * prints to a test's file or opens the dialog. The job lives until "finished" or a cancelled
 * dialog, and each of those ends answers the caller, disconnects the handlers and frees it.
 * Remembered settings and automation records are shared by all windows without locking, so they
 * belong to the main thread.
 */
#include "platform/print.h"

#include <cstdio>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/main_thread.h"

namespace velmor::platform {

namespace {

struct PrintAutomation {
  std::optional<std::string> next_pdf;
  Json prints = Json::array();
};

PrintAutomation& automation_state() {
  static PrintAutomation state;
  return state;
}

// The settings the user last printed with (printer, paper, copies); the file name is the page's.
GtkPrintSettings*& remembered_settings() {
  static GtkPrintSettings* settings = nullptr;
  return settings;
}

void remember_settings(WebKitPrintOperation* operation) {
  GtkPrintSettings* used = webkit_print_operation_get_print_settings(operation);
  if (!used) return;
  if (remembered_settings()) g_object_unref(remembered_settings());
  remembered_settings() = gtk_print_settings_copy(used);
}

struct PrintJob {
  std::string window;
  std::optional<std::string> pdf;  // a test's file
  std::string error;
  ShellDone done;
};

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  // WebKit emits "finished" after "failed", so the error is only stored here. The fallback text
  // matters: an empty one would count as success.
  static_cast<PrintJob*>(data)->error = error && error->message ? error->message : "printing failed";
}

void on_print_finished(WebKitPrintOperation* operation, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (!job->error.empty()) std::fprintf(stderr, "[print] %s\n", job->error.c_str());
  if (job->pdf)
    automation_state().prints.push_back(
        Json{{"window", job->window}, {"path", *job->pdf}, {"ok", job->error.empty()}, {"error", job->error}});
  if (job->done) job->done(Json{{"printed", job->error.empty()}});
  // Disconnected before the job is freed, so no later signal can reach a dead pointer. The last
  // line gives back the reference run_print took.
  g_signal_handlers_disconnect_by_data(operation, job);
  delete job;
  g_object_unref(operation);
}

std::string file_name_of(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  std::string name = title ? title : "";
  // A slash would read as a directory, so "a/b" is proposed as "a-b".
  for (char& c : name)
    if (c == '/') c = '-';
  return name.empty() ? "Untitled" : name;
}

GtkPrintSettings* settings_for(WebKitWebView* view) {
  // A copy, so this page's file name does not end up in the remembered settings.
  GtkPrintSettings* settings =
      remembered_settings() ? gtk_print_settings_copy(remembered_settings()) : gtk_print_settings_new();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, file_name_of(view).c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  // A file named for one page is not the next page's.
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, nullptr);
  return settings;
}

std::optional<std::string> take_test_pdf(HostWindow& window) {
  auto& automation = automation_state();
  if (!window.host.automation || !automation.next_pdf) return std::nullopt;
  std::optional<std::string> path = std::move(automation.next_pdf);
  // A moved-from optional still counts as set; without the reset the next print would also go to a
  // file.
  automation.next_pdf.reset();
  return path;
}

// Runs `operation` (owned by the caller) to its end; `done` hears how it ended.
void run_print(HostWindow& window, WebKitPrintOperation* operation, ShellDone done) {
  GtkPrintSettings* settings = settings_for(window.view);
  auto* job = new PrintJob{window.label(), take_test_pdf(window), {}, std::move(done)};
  // The job may outlast this call, and print_page drops its own reference right after it, so this
  // one keeps the operation alive until the job ends.
  g_object_ref(operation);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), job);
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), job);
  if (job->pdf) {
    // A test's PDF: the file printer, no dialog.
    gtk_print_settings_set_printer(settings, "Print to File");
    gchar* uri = g_filename_to_uri(job->pdf->c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    webkit_print_operation_print(operation);
    return;
  }
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  // Blocks in the dialog's own main loop. After a PRINT answer the job belongs to
  // on_print_finished, so this branch leaves it alone.
  if (webkit_print_operation_run_dialog(operation, window.gtk_window) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    remember_settings(operation);
    return;  // "finished" follows once the job is done
  }
  // Cancelled: no job, so no "finished".
  if (job->done) job->done(Json{{"printed", false}});
  g_signal_handlers_disconnect_by_data(operation, job);
  delete job;
  g_object_unref(operation);
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  expect_main_thread("print");
  run_print(*static_cast<HostWindow*>(self), operation, nullptr);
  // TRUE stops WebKit from showing its own dialog as well.
  return TRUE;
}

}  // namespace

void print_page(HostWindow& window, ShellDone done) {
  expect_main_thread("print_page");
  WebKitPrintOperation* operation = webkit_print_operation_new(window.view);
  run_print(window, operation, std::move(done));
  g_object_unref(operation);
}

void attach_print(HostWindow& window) { g_signal_connect(window.view, "print", G_CALLBACK(on_print), &window); }

bool is_print_automation_operation(std::string_view op) {
  return op == "automation.print_to_pdf" || op == "automation.prints";
}

// Any name other than "automation.print_to_pdf" is taken for the list request, so callers must
// check with is_print_automation_operation first.
ShellOutcome run_print_automation_operation(std::string_view op, const Json& args) {
  auto& automation = automation_state();
  if (op == "automation.print_to_pdf") {
    auto path = args.find("path");
    if (path == args.end() || !path->is_string() || !g_path_is_absolute(path->get<std::string>().c_str()))
      return std::string("automation.print_to_pdf: \"path\" must be an absolute path");
    // Replaces a path that no print has used yet.
    automation.next_pdf = path->get<std::string>();
    return Json(nullptr);
  }
  Json prints = std::move(automation.prints);
  // Starts a fresh array, so a request with no prints since the last one is answered with an empty
  // list.
  automation.prints = Json::array();
  return prints;
}

}  // namespace velmor::platform
