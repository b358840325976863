#pragma once
// The command channel's native end: exact name matching, argument decoding, the synchronous
// entry and the asynchronous frame with its blocking pool.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "shell/app_error.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/command_args.h"
#include "shell/result.h"

namespace velmor {

// How a call is answered. Exactly one of the two is called, once, from any thread; the host
// carries the answer back to the calling web view.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string compact_json) = 0;
  virtual void reject(Json value) = 0;
};

struct CommandCall {
  std::string name;
  // The argument object; nullopt when the call carried raw bytes instead.
  std::optional<Json> args;
  std::shared_ptr<Responder> responder;
};

// A rejection with a plain text instead of an error record.
struct PlainRejection {
  std::string text;
};

using Answer = std::variant<Json, AppError, PlainRejection>;

// A handler's outcome as its answer: the value written by `to_json`, or the error record.
template <class T, class ToJson>
Answer answer(Result<T> result, ToJson to_json) {
  if (!result) return std::move(result).error();
  return to_json(*result);
}

// An outcome with no value answers null.
inline Answer answer(Status status) {
  if (!status) return std::move(status).error();
  return Json(nullptr);
}

// What a handler sees of the shell. `state` is null until setup has registered it.
struct CommandContext {
  AppHandle& app;
  AppState* state;
};

using SyncHandler = std::function<Answer(CommandContext&, CommandArgs&)>;
// The file work of an asynchronous command, run on the blocking pool with the vault root
// (empty for the one command that chooses the root itself).
using PoolWork = std::function<Answer(const std::optional<fs::path>& vault_root)>;
using AsyncHandler = std::function<PoolWork(CommandContext&, CommandArgs&)>;

struct CommandEntry {
  SyncHandler sync;    // set for synchronous commands
  AsyncHandler async;  // set for asynchronous commands
  bool needs_state = true;
  bool reads_vault_root = true;  // asynchronous commands only
  std::string failure_prefix;    // asynchronous commands only
};

class CommandTable {
 public:
  void add_sync(std::string name, SyncHandler handler, bool needs_state = true);
  void add_async(std::string name, AsyncHandler handler, bool reads_vault_root = true,
                 std::string failure_prefix = {});
  const CommandEntry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, CommandEntry, Hash, std::equal_to<>> entries_;
};

// The host holds the context for the program's lifetime; the state pointer is filled at setup.
struct Dispatcher {
  const CommandTable* table;
  AppHandle* app;
  AppState* state;
};

// False only when the name is not a command; nothing has been answered then.
bool dispatch_command(Dispatcher& dispatcher, CommandCall call);

// The host's text for a command name it does not know.
std::string command_not_found_text(std::string_view name);

}  // namespace velmor
