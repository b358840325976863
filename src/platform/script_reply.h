#pragma once
// Answers one bridge message. The answer may be produced on any thread; it is handed to the main
// thread, which alone may touch the reply, and arrives in the page as the JSON text of
// {ok: true, value} or {ok: false, error}.
#include <mutex>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/dispatcher.h"

namespace velmor::platform {

class ScriptReplyResponder final : public Responder {
 public:
  // Main thread: keeps the reply and the script context its answer is made in.
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context);
  // A message left unanswered is rejected rather than left hanging.
  ~ScriptReplyResponder() override;

  void resolve(std::string compact_json) override;
  void reject(std::string compact_json) override;

  void resolve_value(const OrderedJson& value);
  void reject_text(std::string text);

 private:
  void send(std::string envelope);

  std::mutex mutex_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace velmor::platform
