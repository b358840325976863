/*
 * Answers the operations a page asks of its host by name: windows and the web view, paths, the
 * program's identity, event listening, the opener and the process. run_shell_operation picks a
 * family by the name's prefix; the family's function then compares the full name and checks the
 * arguments. A ShellOutcome holding a std::string is an error and one holding Json is the answer,
 * so a text result has to be wrapped in Json. Dialogs, printing and the restart are handed `done`
 * to answer through; the other operations are answered before run_shell_operation returns.
 */
#include "platform/shell_ops.h"

#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <sys/stat.h>

#include "platform/dialogs.h"
#include "platform/file_drop.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/opener.h"
#include "platform/pointer_drag.h"
#include "platform/print.h"
#include "platform/run_events.h"
#include "host_ops/path_functions.h"
#include "host_ops/window_request.h"
#include "vault/vault_paths.h"

namespace velmor::platform {

namespace {

// Logical pixels as the interface sends them: a positive finite number, rounded.
std::optional<int> dimension(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number()) return std::nullopt;
  double value = it->get<double>();
  // The range is tested before rounding, so 0.6 is refused although it would round to 1, while 1.5
  // passes and becomes 2. The upper limit keeps the result well inside an int, and NaN needs the
  // isfinite test because both comparisons are false for it.
  if (!std::isfinite(value) || value < 1 || value > 1e6) return std::nullopt;
  return static_cast<int>(std::lround(value));
}

std::string bad_argument(std::string_view op, const char* key, const char* expected) {
  return fmt::format("{}: argument \"{}\" must be {}", op, key, expected);
}

// A missing argument and one of another type look the same to the caller, which words one message
// for both. An empty text is accepted.
std::optional<std::string> text_argument(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// `apply` is a pointer to the member to call, so set_size and set_min_size share these checks.
// Width is checked first: when both are bad, only width is reported. Nothing is applied unless
// both are good.
ShellOutcome with_size(HostWindow& window, std::string_view op, const Json& args,
                       bool (HostWindow::*apply)(int, int)) {
  auto width = dimension(args, "width");
  if (!width) return bad_argument(op, "width", "a positive number");
  auto height = dimension(args, "height");
  if (!height) return bad_argument(op, "height", "a positive number");
  if (!(window.*apply)(*width, *height)) return fmt::format("{} failed", op);
  return Json(nullptr);
}

// Window operations act on the caller unless they name another window by `label`.
std::variant<HostWindow*, std::string> target_window(HostWindow& caller, std::string_view op, const Json& args) {
  auto it = args.find("label");
  // An explicit null counts as no label. A label that matches no window is an error and does not
  // fall back to the caller, so an operation never lands on the wrong window.
  if (it == args.end() || it->is_null()) return &caller;
  if (!it->is_string()) return bad_argument(op, "label", "a text");
  HostWindow* window = caller.host.find_window(it->get<std::string>());
  if (!window) return fmt::format("{}: no window is labelled \"{}\"", op, it->get<std::string>());
  return window;
}

// Writes `colour` only on success, so a caller must return on the string alternative before using
// it. The null Json merely says that the check passed.
ShellOutcome colour_of(std::string_view op, const Json& args, GdkRGBA& colour) {
  auto text = text_argument(args, "color");
  auto rgba = text ? parse_hex_colour(*text) : std::nullopt;
  if (!rgba) return bad_argument(op, "color", "a colour \"#rrggbb\"");
  colour = GdkRGBA{rgba->red, rgba->green, rgba->blue, rgba->alpha};
  return Json(nullptr);
}

// The window behind the page and its menu bar take the colour; the bar's text turns light on a
// dark colour so it stays legible (the window manager draws the title bar). A provider on the
// screen reaches the bar's children, which a provider on one widget would not; the window's own
// name scopes it.
void paint_window(HostWindow& window, const GdkRGBA& colour) {
  // Counts up for the life of the process, so a later window never gets a name that an earlier
  // window's rules still select.
  static unsigned named = 0;
  GtkWidget* widget = GTK_WIDGET(window.gtk_window);
  // The first painting names the window and attaches its provider; later ones only load new rules
  // into the same provider, which replaces the old ones, so providers do not pile up on the
  // screen.
  if (!window.colours) {
    gtk_widget_set_name(widget, fmt::format("velmor-window-{}", ++named).c_str());
    window.colours = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget), GTK_STYLE_PROVIDER(window.colours),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // Weighted brightness from 0 to 1, green counting most. A grey of 30 in each channel gives about
  // 0.12, below 0.5, so the menu text turns light; pure green gives 0.7152 and gets the dark text.
  double luminance = 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue;
  std::string id = std::string("#") + gtk_widget_get_name(widget);
  // CSS wants the colour channels from 0 to 255 but alpha from 0 to 1, so only the channels are
  // scaled. Doubled braces come out as single ones, and fmt writes alpha with a decimal point
  // whatever the locale, as CSS requires.
  std::string css = fmt::format(
      "{0}, {0} decoration {{ background-color: rgba({1},{2},{3},{4}); border-color: transparent; box-shadow: none; }} "
      "{0} menubar {{ background-color: rgba({1},{2},{3},{4}); background-image: none; "
      "box-shadow: none; border-color: transparent; color: {5}; }} "
      "{0} menubar > menuitem {{ color: {5}; }}",
      id, std::lround(colour.red * 255), std::lround(colour.green * 255), std::lround(colour.blue * 255), colour.alpha,
      luminance < 0.5 ? "#ededed" : "#1d1d1d");
  gtk_css_provider_load_from_data(window.colours, css.c_str(), -1, nullptr);
}

Json window_entry(HostWindow& window) { return Json{{"label", window.label()}}; }

// A page may open no window but a page's editor window, and only for a page of the vault: else
// a script could open windows without end.
std::optional<std::string> new_window_refusal(Host& host, const std::string& label) {
  // The label must yield a page id before the vault is looked at; any other label is refused here.
  auto id = editor_window_page_id(label);
  if (!id) return std::string("webview.create_window: a new window must be a page's editor window, \"editor-\" and its id");
  AppState* state = host.state();
  // Without a state the root becomes an error too, so "no vault" and "no such page" end in the
  // same refusal below.
  auto root = state ? get_vault_root(*state) : Result<fs::path>(app_error("InvalidVault", "no vault"));
  struct stat st;
  // The order of the tests matters: the root is read only once it is known to be there, and `st`
  // only after stat succeeded. For the id "x7" the file looked for is x7.json in the pages folder.
  // stat follows symbolic links, so a link to a regular file passes, while a folder of that name
  // does not.
  if (!root || ::stat((pages_dir(*root) / (std::string(*id) + ".json")).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fmt::format("webview.create_window: no page {} in the vault", *id);
  return std::nullopt;
}

ShellOutcome window_operation(HostWindow& caller, std::string_view op, const Json& args) {
  if (op == "window.list" || op == "webview.list") {
    Json windows = Json::array();
    caller.host.for_each_window([&](HostWindow& window) { windows.push_back(window_entry(window)); });
    return windows;
  }
  if (op == "window.get_by_label") {
    auto label = text_argument(args, "label");
    if (!label) return bad_argument(op, "label", "a text");
    HostWindow* window = caller.host.find_window(*label);
    // An unknown label is a valid question here and is answered with null, not with an error.
    return window ? window_entry(*window) : Json(nullptr);
  }
  if (op == "webview.create_window") {
    auto config = window_config_from_request(args, caller.host.context.config->main_window);
    if (auto* error = std::get_if<std::string>(&config)) return *error;
    const WindowConfig& wanted = std::get<WindowConfig>(config);
    // Asking again for an open label brings that window forward: one window per page.
    if (!caller.host.find_window(wanted.label))
      if (auto refused = new_window_refusal(caller.host, wanted.label)) return *refused;
    HostWindow& window = caller.host.open_window(wanted);
    return window_entry(window);
  }

  // The operations above must stay before this step. They use `label` as the thing looked up or
  // the name of the window to open, and target_window would refuse a label that no window has yet.
  auto target = target_window(caller, op, args);
  if (auto* error = std::get_if<std::string>(&target)) return *error;
  HostWindow& window = *std::get<HostWindow*>(target);

  if (op == "window.set_min_size") return with_size(window, op, args, &HostWindow::set_min_size);
  if (op == "window.set_size") return with_size(window, op, args, &HostWindow::set_size);
  if (op == "window.set_title") {
    auto title = text_argument(args, "title");
    if (!title) return bad_argument(op, "title", "a text");
    window.set_title(*title);
    return Json(nullptr);
  }
  if (op == "window.finish_file_drop") {
    auto inserted = args.find("inserted");
    if (inserted == args.end() || !inserted->is_boolean()) return bad_argument(op, "inserted", "true or false");
    window.drop_answer.last = inserted->get<bool>();
    finish_file_drop(window, inserted->get<bool>());
    return Json(nullptr);
  }
  // GTK returns a null pointer for a window without a title, which must not be turned into a text;
  // it is answered as an empty one.
  if (op == "window.title") return Json(gtk_window_get_title(window.gtk_window) ? gtk_window_get_title(window.gtk_window) : "");
  if (op == "window.inner_size") {
    // The inner size is multiplied into device pixels: 800 by 600 at scale 2 is answered as 1600
    // by 1200. window.set_size takes logical pixels, so a page must divide by scaleFactor before
    // passing these numbers back.
    int scale = window.scale_factor();
    return Json{{"width", window.inner_width() * scale},
                {"height", window.inner_height() * scale},
                {"scaleFactor", scale}};
  }
  if (op == "window.scale_factor") return Json(window.scale_factor());
  if (op == "window.is_maximized") return Json(window.is_maximized());
  if (op == "window.set_focus") {
    window.set_focus();
    return Json(nullptr);
  }
  if (op == "window.close") {
    // This goes through the delete event, so the main window may only hide and a listening page
    // may keep its window open. The null answer says that the request was delivered, not that the
    // window is gone; window.destroy below asks nobody.
    request_window_close(window);
    return Json(nullptr);
  }
  if (op == "window.destroy") {
    // After the answer: the caller's own reply must not outlive its view.
    GtkWidget* widget = GTK_WIDGET(g_object_ref(window.gtk_window));
    // The idle source owns the reference taken above and drops it through g_object_unref when it
    // is removed. The pointer therefore stays valid even if the window is closed before the
    // callback runs.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
      gtk_widget_destroy(GTK_WIDGET(data));
      return G_SOURCE_REMOVE;
    }, widget, g_object_unref);
    return Json(nullptr);
  }
  if (op == "window.start_dragging") {
    if (!start_window_drag(window)) return std::string("window.start_dragging: no mouse button is held on the window");
    return Json(nullptr);
  }
  if (op == "window.internal_toggle_maximize") {
    toggle_maximized(window);
    return Json(nullptr);
  }
  if (op == "window.set_background_color") {
    GdkRGBA colour;
    ShellOutcome checked = colour_of(op, args, colour);
    if (std::holds_alternative<std::string>(checked)) return checked;
    paint_window(window, colour);
    return Json(nullptr);
  }
  if (op == "webview.set_background_color") {
    GdkRGBA colour;
    ShellOutcome checked = colour_of(op, args, colour);
    if (std::holds_alternative<std::string>(checked)) return checked;
    // Sets the background of the web view alone; the window behind it and the menu bar are
    // coloured by window.set_background_color.
    webkit_web_view_set_background_color(window.view, &colour);
    return Json(nullptr);
  }
  if (op == "webview.set_zoom") {
    auto it = args.find("scale");
    if (it == args.end() || !it->is_number()) return bad_argument(op, "scale", "a number");
    double scale = it->get<double>();
    // WebKit's own bounds; the interface keeps to 0.8–1.6.
    if (!std::isfinite(scale) || scale < 0.25 || scale > 5) return bad_argument(op, "scale", "from 0.25 to 5");
    webkit_web_view_set_zoom_level(window.view, scale);
    return Json(nullptr);
  }
  if (op == "webview.position" || op == "webview.size") {
    GtkAllocation allocation;
    // The position is relative to the surrounding window, not to the screen, and the size is in
    // logical pixels, unlike the scaled one from window.inner_size.
    gtk_widget_get_allocation(GTK_WIDGET(window.view), &allocation);
    if (op == "webview.size") return Json{{"width", allocation.width}, {"height", allocation.height}};
    return Json{{"x", allocation.x}, {"y", allocation.y}};
  }
  return fmt::format("{} is not available in this version of the program", op);
}

// One element that is not a text refuses the whole list, so no piece of a path is silently
// dropped. An empty list is accepted.
std::optional<std::vector<std::string>> text_list(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const Json& piece : *it) {
    if (!piece.is_string()) return std::nullopt;
    out.push_back(piece.get<std::string>());
  }
  return out;
}

std::optional<std::string> special_directory(std::string_view name, Host& host) {
  auto known = [](GUserDirectory which) -> std::optional<std::string> {
    // GLib returns null for a folder the user's settings do not define, and a string must not be
    // built from that.
    const char* dir = g_get_user_special_dir(which);
    return dir ? std::optional<std::string>(dir) : std::nullopt;
  };
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "desktop") return known(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return known(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return known(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "picture") return known(G_USER_DIRECTORY_PICTURES);
  if (name == "appData") {
    auto dir = host.app_data_dir();
    // On failure the name matches nothing further down and the result is nullopt, so the caller
    // reports the folder as not known, without the underlying reason.
    if (auto* path = std::get_if<fs::path>(&dir)) return path->string();
  }
  if (name == "appConfig") {
    auto dir = host.app_config_dir();
    if (auto* path = std::get_if<fs::path>(&dir)) return path->string();
  }
  return std::nullopt;
}

ShellOutcome path_operation(HostWindow& caller, std::string_view op, const Json& args) {
  // An empty result from a path function is an ordinary answer and reaches the page as null, not
  // as an error.
  auto optional_result = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  if (op == "path.join" || op == "path.resolve") {
    auto pieces = text_list(args, "paths");
    if (!pieces) return bad_argument(op, "paths", "a list of texts");
    if (op == "path.join") return Json(path_join(*pieces));
    std::error_code error;
    // With an error code this overload returns an empty path on failure where the other would
    // throw; path_resolve then gets an empty base.
    return Json(path_resolve(*pieces, std::filesystem::current_path(error).string()));
  }
  if (op == "path.resolve_directory") {
    auto name = text_argument(args, "directory");
    if (!name) return bad_argument(op, "directory", "a text");
    auto dir = special_directory(*name, caller.host);
    if (!dir) return fmt::format("{}: the folder \"{}\" is not known here", op, *name);
    return Json(*dir);
  }
  // Every operation from here on needs `path`. Those above take `paths` or `directory` instead and
  // have to be handled before this check.
  auto path = text_argument(args, "path");
  if (!path) return bad_argument(op, "path", "a text");
  if (op == "path.normalize") return Json(path_normalize(*path));
  if (op == "path.dirname") return optional_result(path_dirname(*path));
  // `ext` is optional: when missing or not a text, it is passed as an empty one.
  if (op == "path.basename") return optional_result(path_basename(*path, text_argument(args, "ext").value_or("")));
  if (op == "path.extname") return optional_result(path_extname(*path));
  if (op == "path.is_absolute") return Json(path_is_absolute(*path));
  return fmt::format("{} is not available in this version of the program", op);
}

ShellOutcome app_operation(HostWindow& caller, std::string_view op) {
  const AppConfig& config = *caller.host.context.config;
  if (op == "app.name") return Json(config.product_name);
  if (op == "app.version") return Json(config.version);
  if (op == "app.identifier") return Json(config.identifier);
  // These functions report the WebKit library loaded at run time, which can differ from the one
  // the program was built against.
  if (op == "app.shell_version") return Json(fmt::format("{}.{}.{}", webkit_get_major_version(),
                                                         webkit_get_minor_version(), webkit_get_micro_version()));
  // Not packaged by any bundler of its own.
  if (op == "app.bundle_type") return Json(nullptr);
  return fmt::format("{} is not available in this version of the program", op);
}

// The page tells the host which of its window's events it listens to; only close and quit
// requests change what the host does (a close, or the quit, waits for the page while it listens).
ShellOutcome event_subscription(HostWindow& caller, std::string_view op, const Json& args) {
  auto event = text_argument(args, "event");
  if (!event) return bad_argument(op, "event", "a text");
  // The pairs point at the caller's own counters, which on_delete and the quit's flush read to
  // decide whether to wait for the page. Listening twice and unlistening once leaves 1, so the
  // host still waits; an unlisten without a listen stays at 0. Any other event name is accepted
  // and changes nothing.
  for (auto [name, count] : {std::pair{kCloseRequestedEvent, &caller.close_request_listeners},
                              std::pair{kQuitRequestedEvent, &caller.quit_request_listeners}}) {
    if (*event != name) continue;
    if (op == "event.listen")
      ++*count;
    else if (*count > 0)
      --*count;
  }
  return Json(nullptr);
}

}  // namespace

// Gives the address that opener.open_url would open, and an empty text for any other operation or
// a `url` that is not a text. The opening below reads it through this same function, so a check
// made on the result concerns the very address that is opened.
std::string shell_operation_address(std::string_view op, const Json& args) {
  if (op != "opener.open_url" || !args.is_object()) return {};
  auto it = args.find("url");
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void run_shell_operation(HostWindow& caller, std::string_view op, const Json& args, ShellDone done) {
  // The functions below look their arguments up by key, so anything but an object is turned away
  // once, here.
  if (!args.is_object()) return done(fmt::format("{}: the arguments must be an object", op));
  if (op.starts_with("dialog.")) return run_dialog(caller, op, args, std::move(done));
  // Must come before the "webview." prefix test, or window_operation would get the name and answer
  // that it is not available.
  if (op == "webview.print") return print_page(caller, std::move(done));
  if (op.starts_with("window.") || op.starts_with("webview.")) return done(window_operation(caller, op, args));
  if (op.starts_with("path.")) return done(path_operation(caller, op, args));
  if (op.starts_with("app.")) return done(app_operation(caller, op));
  if (op == "event.listen" || op == "event.unlisten") return done(event_subscription(caller, op, args));
  if (op == "opener.open_url") {
    // The null answer says that the address was passed on; whether anything opened is not
    // reported.
    open_address(shell_operation_address(op, args));
    return done(Json(nullptr));
  }
  if (op == "opener.reveal_item") {
    auto path = text_argument(args, "path");
    if (!path || !path_is_absolute(*path)) return done(bad_argument(op, "path", "an absolute path"));
    // A JSON text can contain a NUL, at which a C function would stop reading: "/a", NUL, "b"
    // would be taken as "/a".
    if (path->find('\0') != std::string::npos) return done(bad_argument(op, "path", "a path without NUL"));
    if (auto failure = caller.host.reveal_in_file_manager(*path, RevealMode::ShowInFolder))
      return done(fmt::format("{}: {}", op, failure->text));
    return done(Json(nullptr));
  }
  if (op == "process.restart") {
    // Not at once: every window first writes what it has pending, as when quitting.
    restart_after_flush(caller.host, [done](ShellOutcome outcome) {
      // Only an error text gets the prefix. The {"unsaved": true} answer is passed on as it is, so
      // the page can tell unsaved edits from a refusal. When the restart goes ahead, this callback
      // is not called.
      if (auto* refused = std::get_if<std::string>(&outcome))
        return done("process.restart: the program could not be started again: " + *refused);
      done(std::move(outcome));
    });
    return;
  }
  if (op == "process.exit") {
    auto it = args.find("code");
    // Set before quitting, since run() reads it once the loop has ended. A missing code, or one
    // that is not a JSON integer (3.0 included), becomes 0.
    caller.host.exit_status = it != args.end() && it->is_number_integer() ? it->get<int>() : 0;
    // The answer goes first because quit_application closes the windows at once when no page
    // listens for the quit.
    done(Json(nullptr));
    quit_application(caller.host);
    return;
  }
  if (op == "process.quit_ready") {
    auto saved = args.find("saved");
    done(Json(nullptr));
    // Only an explicit false reports unsaved edits and can stop a restart; a missing or
    // non-boolean `saved` counts as saved.
    page_ready_to_quit(caller, saved == args.end() || !saved->is_boolean() || saved->get<bool>());
    return;
  }
  // Granted, with nothing held natively for a page to release.
  if (op == "resources.close") return done(Json(nullptr));
  // Names that belong to no family end here, so `done` is still called for an unknown operation.
  done(fmt::format("{} is not available in this version of the program", op));
}

}  // namespace velmor::platform
