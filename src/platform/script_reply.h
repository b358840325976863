#pragma once
// Answers one bridge message. The answer may be produced on any thread; it is handed to the main
// thread, which alone may touch the reply, and arrives in the page as [true, the value's JSON
// text] or [false, the error's], which the bridge reads into {ok: true, value} or {ok: false,
// error}; a long text comes as [ok, null, token, count] and is fetched in pieces, unless the
// page was loaded again meanwhile.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/answer_pieces.h"
#include "shell/dispatcher.h"

namespace velmor::platform {

class ScriptReplyResponder final : public Responder {
 public:
  // Main thread: keeps the reply and the script context its answer is made in; a long answer
  // is kept in `pieces` for the page to fetch.
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context,
                       std::shared_ptr<AnswerPieces> pieces = nullptr);
  // A message left unanswered is rejected rather than left hanging.
  ~ScriptReplyResponder() override;

  void resolve(std::string compact_json) override;
  void reject(std::string compact_json) override;

  void resolve_value(const OrderedJson& value);
  void reject_text(std::string text);

 private:
  void send(bool resolved, std::string text);

  std::mutex mutex_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::shared_ptr<AnswerPieces> pieces_;
  // The page load the message came from: a long answer for an earlier one is not kept.
  std::uint64_t page_load_ = 0;
};

}  // namespace velmor::platform
