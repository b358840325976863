#include "platform/dialogs.h"

#include <deque>
#include <optional>
#include <string>

#include <unistd.h>
#include <memory>

#include "platform/host.h"
#include "platform/host_window.h"
#include "host_ops/chosen_answers.h"
#include "platform/main_thread.h"
#include "host_ops/dialog_request.h"
#include "host_ops/path_functions.h"

namespace velmor::platform {

namespace {

struct Script {
  std::deque<Json> answers;
  Json requests = Json::array();
};

Script& script() {
  static Script instance;
  return instance;
}

struct Pending {
  ShellDone done;
  bool multiple = false;
  bool open_files = false;  // an open dialog for files, not folders
};

Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  Json paths = Json::array();
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* it = files; it; it = it->next) {
    char* path = g_file_get_path(G_FILE(it->data));
    if (path) paths.push_back(path);
    g_free(path);
  }
  g_slist_free_full(files, g_object_unref);
  if (paths.empty()) return nullptr;
  return multiple ? paths : paths.front();
}

// An accepted open dialog answers files that can be read, or says why not: an answer without a
// file, or naming one that is not there, would otherwise look like a cancelled choice.
std::optional<std::string> unreadable_answer(const Json& answer) {
  if (answer.is_null()) return std::string("The file dialog answered without a file. Choose the file again.");
  for (const Json& path : answer.is_array() ? answer : Json::array({answer})) {
    const std::string text = path.get<std::string>();
    if (!g_file_test(text.c_str(), G_FILE_TEST_IS_REGULAR) || ::access(text.c_str(), R_OK) != 0)
      return "The chosen file cannot be read: " + text;
  }
  return std::nullopt;
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  const bool accepted = response == GTK_RESPONSE_ACCEPT;
  Json answer = accepted ? chosen_paths(GTK_FILE_CHOOSER(dialog), pending->multiple) : Json(nullptr);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  if (accepted && pending->open_files) {
    if (auto refused = unreadable_answer(answer)) return pending->done(*refused);
  }
  pending->done(answer);
}

// GTK's own chooser (used where no desktop portal shows one) moves the focus to its location
// field on a typed character ("/" or a letter), before that field is realized: the key's release
// and the keys typed right after then reach a widget that cannot take them, and the toolkit
// complains (gtk_widget_event's assertion) and drops them. Realizing the focused field first lets
// every key reach it.
gboolean realize_focus_first(GtkWidget* window, GdkEvent*, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (focus && gtk_widget_get_visible(focus) && !gtk_widget_get_realized(focus)) gtk_widget_realize(focus);
  return FALSE;
}

// Return in the chooser's location field on a file does not close it at once: the chooser first
// looks the file up, and keys typed meanwhile (the user already typing into the page) change the
// field, so the chooser answers with another path. From that Return until the answer, the
// chooser takes no more keys; the bound only matters when it never answers (a slow machine can
// take seconds to look the file up).
constexpr guint kAnsweringMs = 5000;
constexpr const char* kAnsweringKey = "velmor-answering";

gboolean stop_answering(gpointer window) {
  g_object_set_data(G_OBJECT(window), kAnsweringKey, nullptr);
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

// The file the focused location field names now, when it is an existing regular file.
bool location_names_a_file(GtkWindow* window) {
  GtkWidget* focus = gtk_window_get_focus(window);
  if (!focus || !GTK_IS_ENTRY(focus) || !GTK_IS_FILE_CHOOSER(window)) return false;
  std::string text = gtk_entry_get_text(GTK_ENTRY(focus));
  if (text.empty()) return false;
  if (text.front() != '/') {
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(window));
    if (!folder) return false;
    text = std::string(folder) + "/" + text;
    g_free(folder);
  }
  return g_file_test(text.c_str(), G_FILE_TEST_IS_REGULAR);
}

gboolean hold_keys_while_answering(GtkWidget* window, GdkEventKey* event, gpointer) {
  realize_focus_first(window, reinterpret_cast<GdkEvent*>(event), nullptr);
  if (g_object_get_data(G_OBJECT(window), kAnsweringKey)) return TRUE;
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter;
  if (enter && location_names_a_file(GTK_WINDOW(window))) {
    g_object_set_data(G_OBJECT(window), kAnsweringKey, GINT_TO_POINTER(1));
    g_timeout_add(kAnsweringMs, stop_answering, g_object_ref(window));
  }
  return FALSE;
}

void realize_focus_in_chooser_windows(GtkWindow* parent) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || gtk_window_get_transient_for(window) != parent) continue;
    if (g_object_get_data(G_OBJECT(window), "velmor-focus-realized")) continue;
    g_object_set_data(G_OBJECT(window), "velmor-focus-realized", GINT_TO_POINTER(1));
    g_signal_connect(window, "key-press-event", G_CALLBACK(hold_keys_while_answering), nullptr);
    g_signal_connect(window, "key-release-event", G_CALLBACK(realize_focus_first), nullptr);
  }
  g_list_free(toplevels);
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// An absolute default path names a folder to start in, or a file whose folder is the start and
// whose name is offered; a bare name is only offered (save).
void apply_default_path(GtkFileChooser* chooser, const FileDialogRequest& request) {
  if (!request.default_path || request.default_path->empty()) return;
  const std::string& path = *request.default_path;
  if (path_is_absolute(path) && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path_is_absolute(path)) {
    if (auto folder = path_dirname(path); folder && g_file_test(folder->c_str(), G_FILE_TEST_IS_DIR))
      gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  }
  if (request.save) {
    if (auto name = path_basename(path)) gtk_file_chooser_set_current_name(chooser, name->c_str());
  }
}

void open_file_dialog(HostWindow& parent, const FileDialogRequest& request, ShellDone done) {
  GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* fallback_title = request.save ? "Save" : request.directory ? "Choose a Folder" : "Open";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.value_or(fallback_title).c_str(),
                                                             parent.gtk_window, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, request.filters);
  apply_default_path(chooser, request);
  auto* pending = new Pending{std::move(done), request.multiple, !request.save && !request.directory};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  realize_focus_in_chooser_windows(parent.gtk_window);
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->done(Json(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
}

void open_message_dialog(HostWindow& parent, const MessageDialogRequest& request, ShellDone done) {
  GtkMessageType type = request.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                        : request.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                             : GTK_MESSAGE_INFO;
  if (request.buttons != MessageButtons::Ok && request.kind == MessageKind::Info) type = GTK_MESSAGE_QUESTION;
  GtkWidget* dialog = gtk_message_dialog_new(parent.gtk_window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (request.title) gtk_window_set_title(GTK_WINDOW(dialog), request.title->c_str());
  switch (request.buttons) {
    case MessageButtons::Ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.value_or("OK").c_str(), GTK_RESPONSE_OK);
      break;
    case MessageButtons::YesNo:
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.value_or("No").c_str(), GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.value_or("Yes").c_str(), GTK_RESPONSE_YES);
      break;
    case MessageButtons::OkCancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.value_or("Cancel").c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.value_or("OK").c_str(), GTK_RESPONSE_OK);
      break;
  }
  auto* pending = new Pending{std::move(done), false};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
  gtk_widget_show(dialog);
}

}  // namespace

void run_dialog(HostWindow& parent, std::string_view op, const Json& args, ShellDone done) {
  expect_main_thread("run_dialog");
  bool file = op == "dialog.open" || op == "dialog.save";
  std::variant<FileDialogRequest, std::string> file_request;
  std::variant<MessageDialogRequest, std::string> message_request;
  if (file) {
    file_request = file_dialog_request(op, args);
    if (auto* error = std::get_if<std::string>(&file_request)) return done(*error);
    // What the user picked (or a test scripted) is what the path-taking commands may act on.
    if (AppState* state = parent.host.state())
      done = [state, request = std::get<FileDialogRequest>(file_request), done = std::move(done)](ShellOutcome answer) {
        if (auto* paths = std::get_if<Json>(&answer)) remember_dialog_answer(state->chosen_paths, request, *paths);
        done(std::move(answer));
      };
  } else {
    message_request = message_dialog_request(op, args);
    if (auto* error = std::get_if<std::string>(&message_request)) return done(*error);
  }
  if (parent.host.automation && !script().answers.empty()) {
    Json answer = std::move(script().answers.front());
    script().answers.pop_front();
    script().requests.push_back(Json{{"op", std::string(op)}, {"window", parent.label()}, {"args", args}});
    return done(answer);
  }
  if (file)
    open_file_dialog(parent, std::get<FileDialogRequest>(file_request), std::move(done));
  else
    open_message_dialog(parent, std::get<MessageDialogRequest>(message_request), std::move(done));
}

void script_dialog_answers(const Json& answers) {
  for (const Json& answer : answers) script().answers.push_back(answer);
}

Json take_dialog_requests() {
  Json requests = std::move(script().requests);
  script().requests = Json::array();
  return requests;
}

}  // namespace velmor::platform
