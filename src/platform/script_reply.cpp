#include "platform/script_reply.h"

#include <algorithm>
#include <chrono>

#include "json/json_writer.h"
#include "platform/bridge_script.h"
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

// Drops the answers the page stopped asking for once their time is up, and again for the next
// one due, as long as any is kept.
void sweep_pieces_when_due(const std::shared_ptr<AnswerPieces>& pieces, AnswerPieces::Clock::time_point due) {
  if (pieces->sweep_pending) return;
  pieces->sweep_pending = true;
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(due - AnswerPieces::Clock::now());
  g_timeout_add_full(
      G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(std::max<std::int64_t>(1, delay.count())),
      [](gpointer data) -> gboolean {
        if (auto pieces = static_cast<std::weak_ptr<AnswerPieces>*>(data)->lock()) {
          pieces->sweep_pending = false;
          if (auto next = pieces->drop_stale(AnswerPieces::Clock::now())) sweep_pieces_when_due(pieces, *next);
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<AnswerPieces>(pieces), [](gpointer data) { delete static_cast<std::weak_ptr<AnswerPieces>*>(data); });
}

}  // namespace

ScriptReplyResponder::ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context,
                                           std::shared_ptr<AnswerPieces> pieces)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))),
      pieces_(std::move(pieces)), page_load_(pieces_ ? pieces_->page_load() : 0) {}

ScriptReplyResponder::~ScriptReplyResponder() {
  if (reply_) reject_text("The call ended without an answer");
}

void ScriptReplyResponder::resolve(std::string compact_json) { send(true, std::move(compact_json)); }

void ScriptReplyResponder::reject(std::string compact_json) { send(false, std::move(compact_json)); }

void ScriptReplyResponder::resolve_value(const OrderedJson& value) { resolve(dump(value)); }

void ScriptReplyResponder::reject_text(std::string text) { reject(dump(OrderedJson(std::move(text)))); }

void ScriptReplyResponder::send(bool resolved, std::string text) {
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
  auto owned = std::make_shared<std::string>(std::move(text));
  run_on_main([reply, context, resolved, owned, pieces = pieces_, page_load = page_load_]() {
    expect_main_thread("the script reply");
    JSCValue* value;
    const bool long_answer = pieces && AnswerPieces::worth_pieces(owned->size());
    if (long_answer && pieces->page_load() != page_load) {
      // The page that asked is gone; the one there now would never fetch it.
      value = jsc_value_new_array(context, G_TYPE_BOOLEAN, FALSE, G_TYPE_STRING, "\"the page was loaded again\"", G_TYPE_NONE);
    } else if (long_answer) {
      const std::string token = new_bridge_secret();
      const std::size_t count = pieces->keep(token, std::move(*owned));
      if (auto due = pieces->drop_stale(AnswerPieces::Clock::now())) sweep_pieces_when_due(pieces, *due);
      JSCValue* none = jsc_value_new_null(context);
      JSCValue* name = jsc_value_new_string(context, token.c_str());
      JSCValue* pieces_count = jsc_value_new_number(context, static_cast<double>(count));
      value = jsc_value_new_array(context, G_TYPE_BOOLEAN, resolved ? TRUE : FALSE, JSC_TYPE_VALUE, none, JSC_TYPE_VALUE,
                                  name, JSC_TYPE_VALUE, pieces_count, G_TYPE_NONE);
      g_object_unref(none);
      g_object_unref(name);
      g_object_unref(pieces_count);
    } else {
      // The text goes into the page as it is, with no envelope written around it (a copy of
      // the whole answer), and read as bytes: an ASCII text stays one byte a character, where
      // a C string is widened to two.
      GBytes* bytes = g_bytes_new_with_free_func(
          owned->data(), owned->size(), [](gpointer kept) { delete static_cast<std::shared_ptr<std::string>*>(kept); },
          new std::shared_ptr<std::string>(owned));
      JSCValue* body = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
      value = jsc_value_new_array(context, G_TYPE_BOOLEAN, resolved ? TRUE : FALSE, JSC_TYPE_VALUE, body, G_TYPE_NONE);
      g_object_unref(body);
    }
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

}  // namespace velmor::platform
