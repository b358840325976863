#include "platform/script_reply.h"

#include "platform/main_thread.h"

namespace velmor::platform {

namespace {

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

ScriptReplyResponder::ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

ScriptReplyResponder::~ScriptReplyResponder() {
  if (reply_) reject_text("The call ended without an answer");
}

void ScriptReplyResponder::resolve(std::string compact_json) {
  send("{\"ok\":true,\"value\":" + compact_json + "}");
}

void ScriptReplyResponder::reject(Json value) { send(dump(Json{{"ok", false}, {"error", std::move(value)}})); }

void ScriptReplyResponder::resolve_value(const Json& value) { resolve(dump(value)); }

void ScriptReplyResponder::reject_text(std::string text) { reject(Json(std::move(text))); }

void ScriptReplyResponder::send(std::string envelope) {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  {
    std::lock_guard lock(mutex_);
    if (!reply_) return;  // answered already: every call gets exactly one answer
    reply = reply_;
    context = context_;
    reply_ = nullptr;
    context_ = nullptr;
  }
  run_on_main([reply, context, envelope = std::move(envelope)]() {
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

}  // namespace velmor::platform
