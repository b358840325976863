#pragma once
// The command channel's native end: exact name matching, argument decoding, the synchronous
// entry and the asynchronous frame with its blocking pool. A command has one of four modes:
// "sync" runs on the main thread; "sync_off_main" starts there and does its reading and writes
// its answer on the blocking pool (listing, search, imports, exports: every command whose work
// is a file's size); "deferred" starts there and answers later from a main-loop callback, so no
// command runs a nested main loop (the clipboard); "async" decodes its arguments on a task
// thread, reads the vault root and runs its `PoolWork` on the blocking pool, an exception that
// escapes it answering "Internal" with the command's prefix. While a caller (a window) has a
// call off the main thread, its later calls wait in its lane and run in order once that answer
// has gone out, so no caller can tell the difference. Once no pool work has started for two
// seconds, the pool threads' freed heap is handed back to the system.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "shell/app_error.h"
#include "shell/app_handle.h"
#include "shell/app_state.h"
#include "shell/command_args.h"
#include "shell/result.h"

namespace velmor {

// How a call is answered. Exactly one of the two is called, once, from any thread, with the
// compact JSON text of the answer written by the project's writer (records in their declared
// order, the project's float form); the host carries it back to the calling web view.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string compact_json) = 0;
  virtual void reject(std::string compact_json) = 0;
};

struct CommandCall {
  std::string name;
  // The argument object; nullopt when the call carried raw bytes instead.
  std::optional<Json> args;
  std::shared_ptr<Responder> responder;
  // Who called (the window's label): one caller's calls take effect and are answered in the
  // order they were made, also while one of them runs off the main thread.
  std::string lane;
  // The argument object as the page sent it, when the host leaves reading it to the dispatcher:
  // it is read where the command runs, so that a large one (a page's text, an image's bytes) is
  // read off the main thread by the commands that take such arguments. `args` is unused then.
  std::optional<std::string> args_text;
  // Byte lists read straight from `args_text` (filled by the dispatcher).
  ByteListArgs byte_lists;
};

// A rejection with a plain text instead of an error record.
struct PlainRejection {
  std::string text;
};

// A result already written as compact text by the project's writer (large answers skip the
// value tree).
struct WrittenJson {
  std::string text;
};

// A result is an `OrderedJson` so that a record's keys go out in its declared order; a `Json`
// given instead converts with its keys in byte order (right for free-form values).
using Answer = std::variant<OrderedJson, AppError, PlainRejection, WrittenJson>;

// A handler's outcome as its answer: the value made by `to_json`, or the error record.
template <class T, class ToJson>
Answer answer(Result<T> result, ToJson to_json) {
  if (!result) return std::move(result).error();
  return OrderedJson(to_json(*result));
}

// An outcome with no value answers null.
inline Answer answer(Status status) {
  if (!status) return std::move(status).error();
  return OrderedJson(nullptr);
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
// A command started on the calling thread that answers later, from a main-loop callback (the
// clipboard answers its requests that way; nothing may wait for it inside a command). The
// arguments must be read before the handler returns; `reply` is called once, from any thread.
using Reply = std::function<void(Answer)>;
using DeferredHandler = std::function<void(CommandContext&, CommandArgs&, Reply)>;

struct CommandEntry {
  SyncHandler sync;    // set for synchronous commands
  // Set for synchronous commands whose long reading runs on the blocking pool: the handler
  // decodes the arguments and takes what it needs of the state on the calling thread, and the
  // work it returns answers from the pool. The caller's later calls wait for that answer.
  AsyncHandler off_main;
  AsyncHandler async;  // set for asynchronous commands
  DeferredHandler deferred;  // set for commands answered from a later main-loop callback
  bool needs_state = true;
  // An argument text is read on the blocking pool (asynchronous commands and those whose work
  // runs there); for `off_main` the handler decodes the arguments there too. Else it is read
  // where the handler starts.
  bool args_on_pool = false;
  // Top-level keys whose arrays of integers are read straight into bytes.
  std::vector<std::string_view> byte_list_keys;
  bool reads_vault_root = true;  // asynchronous commands only
  std::string failure_prefix;    // asynchronous commands only
};

class CommandTable {
 public:
  void add_sync(std::string name, SyncHandler handler, bool needs_state = true);
  void add_sync_off_main(std::string name, AsyncHandler handler);
  // A synchronous command whose whole handler (its arguments' reading and decoding, its file
  // work, its answer's writing) runs on the blocking pool, answered in the caller's order as
  // `add_sync_off_main`'s are: for commands whose work grows with a page's size or waits for a
  // sync switch. Its answers and refusals are those it gives on the calling thread.
  void add_sync_on_pool(std::string name, SyncHandler handler);
  void add_async(std::string name, AsyncHandler handler, bool reads_vault_root = true,
                 std::string failure_prefix = {});
  void add_deferred(std::string name, DeferredHandler handler, bool needs_state = true);
  // Marks a command registered before as one whose arguments are read on the blocking pool
  // (see `CommandEntry::args_on_pool`), with the keys of its byte lists.
  void read_args_on_pool(std::string_view name, std::vector<std::string_view> byte_list_keys = {});
  const CommandEntry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  // Every name with its mode, sorted by name: "sync" (runs on the calling thread), "sync_off_main"
  // (started there, its work and, where its arguments are read on the pool, their reading too,
  // on the blocking pool, answered in the caller's order), "deferred" or "async".
  std::vector<std::pair<std::string, std::string>> listing() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, CommandEntry, Hash, std::equal_to<>> entries_;
};

// The calls that wait, per caller, for an earlier call of the same caller to be answered. A
// caller with an entry (even an empty queue) has a call running off the main thread.
struct CallLanes {
  std::mutex mutex;
  std::unordered_map<std::string, std::deque<CommandCall>> waiting;
  // Calls started on the pools so far; the heap is trimmed only once they pause.
  std::atomic<std::uint64_t> off_main_started{0};
};

// The host holds the context for the program's lifetime; the state pointer is filled at setup.
struct Dispatcher {
  const CommandTable* table;
  AppHandle* app;
  AppState* state;
  std::shared_ptr<CallLanes> lanes = std::make_shared<CallLanes>();
};

// False only when the name is not a command; nothing has been answered then.
bool dispatch_command(Dispatcher& dispatcher, CommandCall call);

// The host's text for a command name it does not know.
std::string command_not_found_text(std::string_view name);

}  // namespace velmor
