#include "platform/ipc.h"

#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>

#include "config/embedded_assets.h"
#include "config/permissions.h"
#include "platform/automation.h"
#include "platform/bounded_json.h"
#include "platform/bridge_script.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/host_window.h"
#include "platform/js_text.h"
#include "platform/navigation.h"
#include "platform/script_reply.h"
#include "platform/shell_ops.h"

namespace velmor::platform {

namespace {

using ReplyPtr = std::shared_ptr<ScriptReplyResponder>;

// Every text below has been checked to arrive whole (`first_cut_text`).
std::optional<std::string> text_property(JSCValue* message, const char* name) {
  std::string text;
  if (script_text_property(message, name, &text) != ScriptText::Whole) return std::nullopt;
  return text;
}

// The first text of the message that would reach native code cut short, or null. Checked here,
// not only by the bridge: a page that posted on the handler itself would pass no check of its own.
const char* first_cut_text(JSCValue* message) {
  for (const char* name : {"kind", "secret", "command", "args", "op", "event", "target", "payload", "token"})
    if (script_text_property(message, name) == ScriptText::Cut) return name;
  return nullptr;
}

// The JSON text the bridge sent under `name`, parsed with the nesting limit.
std::variant<Json, std::string> json_property(JSCValue* message, const char* name) {
  auto text = text_property(message, name);
  if (!text) return fmt::format("the message carries no \"{}\"", name);
  return parse_json_bounded(*text);
}

void on_invoke(HostWindow& window, JSCValue* message, const ReplyPtr& reply) {
  auto command = text_property(message, "command");
  if (!command) return reply->reject_text("the invoke message names no command");
  auto args = text_property(message, "args");
  if (!args)
    return reply->reject_text(fmt::format("invalid arguments for command {}: the message carries no \"args\"", *command));
  // The dispatcher reads the text where the command runs: a large argument (a page's text, an
  // image's bytes) is read off the main thread by the commands that take one.
  CommandCall call{*command, std::nullopt, reply, window.label()};
  call.args_text = std::move(*args);
  if (!dispatch_command(window.host.dispatcher, std::move(call))) reply->reject_text(command_not_found_text(*command));
}

void on_shell(HostWindow& window, JSCValue* message, const ReplyPtr& reply) {
  auto op = text_property(message, "op");
  if (!op) return reply->reject_text("the shell message names no operation");
  auto args = json_property(message, "args");
  if (auto* error = std::get_if<std::string>(&args))
    return reply->reject_text(fmt::format("invalid arguments for {}: {}", *op, *error));
  const Json& values = std::get<Json>(args);
  if (window.host.automation && is_automation_operation(*op)) {
    ShellOutcome outcome = run_automation_operation(window, *op, values);
    if (auto* refused = std::get_if<std::string>(&outcome)) return reply->reject_text(*refused);
    return reply->resolve_value(std::get<Json>(outcome));
  }
  if (!shell_operation_allowed(window.label(), *op, shell_operation_address(*op, values)))
    return reply->reject_text(fmt::format("{} is not allowed for the window \"{}\"", *op, window.label()));
  run_shell_operation(window, *op, values, [reply](ShellOutcome outcome) {
    if (auto* refused = std::get_if<std::string>(&outcome)) return reply->reject_text(*refused);
    reply->resolve_value(std::get<Json>(outcome));
  });
}

void on_emit(HostWindow& window, JSCValue* message, const ReplyPtr& reply) {
  auto event = text_property(message, "event");
  if (!event || !event_name_valid(*event))
    return reply->reject_text("event names may hold only letters, digits, \"-\", \"/\", \":\" and \"_\"");
  auto target = text_property(message, "target");
  const char* op = target ? "event.emit_to" : "event.emit";
  if (!shell_operation_allowed(window.label(), op))
    return reply->reject_text(fmt::format("{} is not allowed for the window \"{}\"", op, window.label()));
  auto payload_text = text_property(message, "payload");
  auto payload = json_property(message, "payload");
  if (auto* error = std::get_if<std::string>(&payload))
    return reply->reject_text(fmt::format("invalid payload for event {}: {}", *event, *error));
  // Checked above; read again so that the other windows get the keys in the sender's order.
  OrderedJson relayed = OrderedJson::parse(*payload_text);
  if (target)
    window.host.emit_to(*target, *event, relayed);
  else
    window.host.emit_all(*event, relayed);
  reply->resolve_value(nullptr);
}

// A piece of a long answer the page was given a token for.
void on_piece(HostWindow& window, JSCValue* message, const ReplyPtr& reply) {
  auto token = text_property(message, "token");
  JSCValue* index = jsc_value_object_get_property(message, "index");
  const double at = index && jsc_value_is_number(index) ? jsc_value_to_double(index) : -1;
  if (index) g_object_unref(index);
  if (!token || at < 0 || at != static_cast<double>(static_cast<std::size_t>(at)))
    return reply->reject_text("no such piece of an answer");
  AnswerPieces::Piece piece = window.answer_pieces->piece(*token, static_cast<std::size_t>(at));
  if (!piece.text) return reply->reject_text(std::move(piece.refusal));
  reply->resolve(std::move(*piece.text));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event == WEBKIT_LOAD_STARTED) renew_bridge(*static_cast<HostWindow*>(self));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* script_reply,
                    gpointer self) {
  auto& window = *static_cast<HostWindow*>(self);
  auto reply = std::make_shared<ScriptReplyResponder>(script_reply, jsc_value_get_context(message), window.answer_pieces);
  // Only our own pages reach native code; the navigation policy keeps others out of the window,
  // and this holds even if one got in.
  const char* uri = webkit_web_view_get_uri(window.view);
  if (!uri || classify_navigation(uri) != NavigationTarget::Interface) {
    reply->reject_text("calls are accepted only from the program's own pages");
    return TRUE;
  }
  if (!jsc_value_is_object(message)) {
    reply->reject_text("a bridge message must be an object");
    return TRUE;
  }
  if (const char* cut = first_cut_text(message)) {
    reply->reject_text(fmt::format("the message's \"{}\" holds a lone UTF-16 surrogate or a NUL character", cut));
    return TRUE;
  }
  // Any frame of the page can post to the handler; only our top frame's bridge knows this.
  auto secret = text_property(message, "secret");
  if (!secret || !bridge_secret_matches(window.bridge_secret, *secret)) {
    reply->reject_text("calls are accepted only from the program's own bridge");
    return TRUE;
  }
  auto kind = text_property(message, "kind");
  if (kind == "invoke")
    on_invoke(window, message, reply);
  else if (kind == "shell")
    on_shell(window, message, reply);
  else if (kind == "emit")
    on_emit(window, message, reply);
  else if (kind == "piece")
    on_piece(window, message, reply);
  else if (kind == "ready") {
    mark_page_ready(window);
    reply->resolve_value(nullptr);
  } else {
    reply->reject_text(fmt::format("unknown bridge message kind \"{}\"", kind.value_or("")));
  }
  return TRUE;
}

}  // namespace

void attach_ipc(HostWindow& window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content_manager, kIpcHandlerName,
                                                                         nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kIpcHandlerName;
  g_signal_connect(window.content_manager, signal.c_str(), G_CALLBACK(on_message), &window);
}

void renew_bridge(HostWindow& window) {
  window.bridge_secret = new_bridge_secret();
  window.answer_pieces->clear();
  std::string script = bridge_script(window.label(), window.bridge_secret);
  window.bridge_hash = script_hash_source(script);
  if (window.bridge_user_script) {
    webkit_user_content_manager_remove_script(window.content_manager, window.bridge_user_script);
    webkit_user_script_unref(window.bridge_user_script);
  }
  window.bridge_user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window.content_manager, window.bridge_user_script);
}

void renew_bridge_per_page_load(HostWindow& window) {
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

void detach_ipc(HostWindow& window) {
  g_signal_handlers_disconnect_by_data(window.content_manager, &window);
  webkit_user_content_manager_unregister_script_message_handler(window.content_manager, kIpcHandlerName);
}

}  // namespace velmor::platform
