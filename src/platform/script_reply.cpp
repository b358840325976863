#include "platform/script_reply.h"

#include "json/json_writer.h"
#include "platform/main_thread.h"

namespace velmor::platform {

namespace {

// The project's writer; a text that is not UTF-8 (from the system, never from a record) is
// written with its bad bytes replaced instead of losing the answer.
std::string dump(const OrderedJson& value) {
  try {
    return compact_json_text(value);
  } catch (const JsonWriteError&) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  }
}

}  // namespace

ScriptReplyResponder::ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

ScriptReplyResponder::~ScriptReplyResponder() {
  if (reply_) reject_text("The call ended without an answer");
}

void ScriptReplyResponder::resolve(std::string compact_json) {
  send("{\"ok\":true,\"value\":" + compact_json + "}");
}

void ScriptReplyResponder::reject(std::string compact_json) {
  send("{\"ok\":false,\"error\":" + compact_json + "}");
}

void ScriptReplyResponder::resolve_value(const OrderedJson& value) { resolve(dump(value)); }

void ScriptReplyResponder::reject_text(std::string text) { reject(dump(OrderedJson(std::move(text)))); }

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
    expect_main_thread("the script reply");
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

}  // namespace velmor::platform
