#include "shell/dispatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

#include "json/json_writer.h"
#include "shell/fs_util.h"
#include "shell/task_runtime.h"

namespace velmor {

void CommandTable::add_sync(std::string name, SyncHandler handler, bool needs_state) {
  CommandEntry entry;
  entry.sync = std::move(handler);
  entry.needs_state = needs_state;
  entries_.insert_or_assign(std::move(name), std::move(entry));
}

void CommandTable::add_sync_off_main(std::string name, AsyncHandler handler) {
  CommandEntry entry;
  entry.off_main = std::move(handler);
  entries_.insert_or_assign(std::move(name), std::move(entry));
}

void CommandTable::add_sync_on_pool(std::string name, SyncHandler handler) {
  CommandEntry entry;
  entry.off_main = [handler = std::move(handler)](CommandContext& context, CommandArgs& args) -> PoolWork {
    // Runs on the pool already (the arguments are read there); the work only hands the answer on.
    auto outcome = std::make_shared<Answer>(handler(context, args));
    return [outcome](const std::optional<fs::path>&) -> Answer { return std::move(*outcome); };
  };
  entry.args_on_pool = true;
  entries_.insert_or_assign(std::move(name), std::move(entry));
}

void CommandTable::add_async(std::string name, AsyncHandler handler, bool reads_vault_root,
                             std::string failure_prefix) {
  CommandEntry entry;
  entry.async = std::move(handler);
  entry.reads_vault_root = reads_vault_root;
  entry.failure_prefix = failure_prefix.empty() ? name + " task failed: " : std::move(failure_prefix);
  entries_.insert_or_assign(std::move(name), std::move(entry));
}

void CommandTable::add_deferred(std::string name, DeferredHandler handler, bool needs_state) {
  CommandEntry entry;
  entry.deferred = std::move(handler);
  entry.needs_state = needs_state;
  entries_.insert_or_assign(std::move(name), std::move(entry));
}

void CommandTable::read_args_on_pool(std::string_view name, std::vector<std::string_view> byte_list_keys) {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw std::logic_error("read_args_on_pool: no such command");
  it->second.args_on_pool = true;
  it->second.byte_list_keys = std::move(byte_list_keys);
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, std::string>> CommandTable::listing() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_)
    out.emplace_back(name, entry.async      ? "async"
                           : entry.deferred ? "deferred"
                           : entry.off_main ? "sync_off_main"
                                            : "sync");
  std::sort(out.begin(), out.end());
  return out;
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

namespace {

// A text the writer refuses (not UTF-8) still reaches the caller, its bad bytes replaced.
std::string plain_text_json(std::string_view text) { return compact_json_text(Json(lossy_utf8(text))); }

// The value with every text and key made UTF-8, for an error record the writer refused.
Json with_valid_texts(const Json& value) {
  if (value.is_string()) return lossy_utf8(value.get_ref<const std::string&>());
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(with_valid_texts(item));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, item] : value.items()) out[lossy_utf8(key)] = with_valid_texts(item);
    return out;
  }
  return value;
}

// An answer as the text the responder is given.
struct WireAnswer {
  bool resolved = false;
  std::string text;
};

WireAnswer wire_answer(Answer&& outcome) {
  if (auto* value = std::get_if<OrderedJson>(&outcome)) {
    try {
      return {true, compact_json_text(*value)};
    } catch (const std::exception& e) {
      return {false, plain_text_json(e.what())};
    }
  }
  if (auto* error = std::get_if<AppError>(&outcome)) {
    try {
      return {false, compact_json_text(to_wire(*error))};
    } catch (const std::exception& e) {
      return {false, compact_json_text(to_wire(
                         AppError{lossy_utf8(error->code), lossy_utf8(error->message), with_valid_texts(error->details)}))};
    }
  }
  if (auto* written = std::get_if<WrittenJson>(&outcome)) return {true, std::move(written->text)};
  return {false, plain_text_json(std::get<PlainRejection>(outcome).text)};
}

void send(Responder& responder, WireAnswer&& wire) {
  if (wire.resolved) responder.resolve(std::move(wire.text));
  else responder.reject(std::move(wire.text));
}

void answer(Responder& responder, Answer&& outcome) { send(responder, wire_answer(std::move(outcome))); }

std::string state_not_managed_text(std::string_view command) {
  return fmt::format("state not managed for field `state` on command `{}`. You must call `.manage()` "
                     "before using this command",
                     command);
}

// Reads the call's argument text, as the host once did before dispatching, into its object and
// byte lists; the text is freed as soon as it has been read. The plain rejection when refused.
std::optional<std::string> read_args_text(CommandCall& call, const CommandEntry& entry) {
  if (!call.args_text) return std::nullopt;
  std::variant<ParsedArgs, std::string> parsed;
  {
    std::string text = std::move(*call.args_text);
    call.args_text.reset();
    parsed = parse_args_text(text, entry.byte_list_keys);
  }
  if (auto* reason = std::get_if<std::string>(&parsed))
    return fmt::format("invalid arguments for command {}: {}", call.name, *reason);
  ParsedArgs& args = std::get<ParsedArgs>(parsed);
  if (!args.object.is_object()) return fmt::format("invalid arguments for command {}: expected an object", call.name);
  call.args = std::move(args.object);
  call.byte_lists = std::move(args.byte_lists);
  return std::nullopt;
}

CommandArgs args_of(CommandCall& call) {
  return CommandArgs(call.name, call.args ? &*call.args : nullptr, &call.byte_lists);
}

constexpr std::chrono::milliseconds kTrimAfterIdle{2000};

// Once no pool work has started for a while, the pool threads' freed heap goes back to the
// system; trimming between calls in quick succession would only slow the next one. Runs on the
// main thread.
void trim_heap_once_idle(const Dispatcher& dispatcher) {
  const std::uint64_t seen = dispatcher.lanes->off_main_started.load();
  dispatcher.app->run_on_main_after(kTrimAfterIdle, [lanes = dispatcher.lanes, seen] {
    if (lanes->off_main_started.load() == seen) release_free_memory_later();
  });
}

// The asynchronous frame once the arguments are read: decoded on the task thread, the root read,
// the work on the blocking pool.
void continue_async(const CommandEntry& entry, Dispatcher dispatcher, std::shared_ptr<CommandCall> shared) {
  CommandCall& call = *shared;
  CommandContext context{*dispatcher.app, dispatcher.state};
  CommandArgs args = args_of(call);
  PoolWork work;
  try {
    work = entry.async(context, args);
  } catch (const ArgumentError& e) {
    return answer(*call.responder, PlainRejection{e.what()});
  }
  // The decoded values are the work's now; the argument object is not needed any more.
  call.args.reset();
  call.byte_lists.clear();
  std::optional<fs::path> root;
  if (entry.reads_vault_root) {
    auto found = get_vault_root(*dispatcher.state);
    if (!found) return answer(*call.responder, std::move(found).error());
    root = std::move(found).value();
  }
  auto outcome = std::make_shared<std::optional<Answer>>();
  run_blocking(
      [work = std::move(work), root = std::move(root), outcome, &entry]() mutable {
        try {
          *outcome = work(root);
        } catch (const std::exception& e) {
          std::string reason = e.what();
          *outcome = app_error("Internal", entry.failure_prefix + reason, Json{{"error", reason}});
        } catch (...) {
          std::string reason = "task panicked";
          *outcome = app_error("Internal", entry.failure_prefix + reason, Json{{"error", reason}});
        }
        work = nullptr;  // what the work holds goes with it, on the pool
      },
      [shared, outcome, dispatcher]() {
        // Scheduled before the answer goes out: the caller may let the host go once it has it.
        dispatcher.app->run_on_main([dispatcher] { trim_heap_once_idle(dispatcher); });
        answer(*shared->responder, std::move(**outcome));
      });
}

void run_async(const CommandEntry& entry, Dispatcher dispatcher, CommandCall call) {
  // The task owns the call until it answers.
  auto shared = std::make_shared<CommandCall>(std::move(call));
  ++dispatcher.lanes->off_main_started;
  spawn_task([&entry, dispatcher, shared]() mutable {
    CommandCall& call = *shared;
    if (!dispatcher.state) return answer(*call.responder, PlainRejection{state_not_managed_text(call.name)});
    if (call.args_text && entry.args_on_pool) {
      auto refused = std::make_shared<std::optional<std::string>>();
      run_blocking([shared, refused, &entry] { *refused = read_args_text(*shared, entry); },
                   [shared, refused, &entry, dispatcher] {
                     if (*refused) return answer(*shared->responder, PlainRejection{**refused});
                     continue_async(entry, dispatcher, shared);
                   });
      return;
    }
    if (auto refused = read_args_text(call, entry)) return answer(*call.responder, PlainRejection{*refused});
    continue_async(entry, dispatcher, shared);
  });
}

void run_call(Dispatcher& dispatcher, const CommandEntry& entry, CommandCall call);

// Runs the waiting calls of a lane in order until one of them goes off the main thread again,
// or none is left and the lane is free.
void drain_lane(Dispatcher dispatcher, const std::string& lane) {
  for (;;) {
    CommandCall next;
    {
      std::lock_guard lock(dispatcher.lanes->mutex);
      auto it = dispatcher.lanes->waiting.find(lane);
      if (it == dispatcher.lanes->waiting.end()) return;
      if (it->second.empty()) {
        dispatcher.lanes->waiting.erase(it);
        return;
      }
      next = std::move(it->second.front());
      it->second.pop_front();
    }
    const CommandEntry& entry = *dispatcher.table->find(next.name);  // looked up when it was queued
    const bool leaves_main = static_cast<bool>(entry.off_main);
    run_call(dispatcher, entry, std::move(next));
    if (leaves_main) return;  // its answer drains the rest
  }
}

// The lane is marked busy by the caller; it is drained on the main thread once this call has
// been answered, so the answer goes out before anything the caller sent after it.
void run_off_main(Dispatcher& dispatcher, const CommandEntry& entry, CommandCall call) {
  auto finish = [dispatcher, lane = call.lane](std::shared_ptr<Responder> responder, WireAnswer wire) {
    dispatcher.app->run_on_main([dispatcher, lane, responder, wire = std::move(wire)]() mutable {
      // Scheduled before the answer goes out: the caller may let the host go once it has it.
      trim_heap_once_idle(dispatcher);
      send(*responder, std::move(wire));
      wire = {};
      drain_lane(dispatcher, lane);
    });
  };
  ++dispatcher.lanes->off_main_started;
  if (!dispatcher.state) return finish(call.responder, wire_answer(PlainRejection{state_not_managed_text(call.name)}));
  // Decodes the arguments and starts the work: on the calling thread, or with the work on the
  // pool for the commands whose arguments are read there.
  auto start = [dispatcher](const CommandEntry& entry, CommandCall& call) -> std::variant<PoolWork, WireAnswer> {
    if (auto refused = read_args_text(call, entry)) return wire_answer(PlainRejection{*refused});
    CommandContext context{*dispatcher.app, dispatcher.state};
    CommandArgs args = args_of(call);
    try {
      PoolWork work = entry.off_main(context, args);
      call.args.reset();
      call.byte_lists.clear();
      return work;
    } catch (const ArgumentError& e) {
      return wire_answer(PlainRejection{e.what()});
    } catch (const std::exception& e) {
      return wire_answer(PlainRejection{fmt::format("command {} failed: {}", call.name, e.what())});
    }
  };
  auto run_work = [](PoolWork& work, const std::string& name) {
    Answer outcome;
    try {
      outcome = work(std::nullopt);
    } catch (const std::exception& e) {
      outcome = PlainRejection{fmt::format("command {} failed: {}", name, e.what())};
    }
    work = nullptr;  // what the work holds goes with it, on the pool
    return wire_answer(std::move(outcome));  // the answer's text is written here, off the main thread
  };
  auto wire = std::make_shared<WireAnswer>();
  if (entry.args_on_pool) {
    auto shared = std::make_shared<CommandCall>(std::move(call));
    // The answer is handed to the main thread from the pool thread itself: a hop to a task
    // thread first would only add to a short command's time.
    run_blocking([&entry, shared, start, run_work, finish]() {
      auto started = start(entry, *shared);
      if (auto* refused = std::get_if<WireAnswer>(&started)) return finish(shared->responder, std::move(*refused));
      finish(shared->responder, run_work(std::get<PoolWork>(started), shared->name));
    });
    return;
  }
  auto started = start(entry, call);
  if (auto* refused = std::get_if<WireAnswer>(&started)) return finish(call.responder, std::move(*refused));
  run_blocking(
      [work = std::move(std::get<PoolWork>(started)), wire, name = call.name, run_work]() mutable {
        *wire = run_work(work, name);
      },
      [finish, responder = call.responder, wire]() { finish(responder, std::move(*wire)); });
}

void run_call(Dispatcher& dispatcher, const CommandEntry& entry, CommandCall call) {
  if (entry.off_main) return run_off_main(dispatcher, entry, std::move(call));
  if (entry.async) return run_async(entry, dispatcher, std::move(call));
  if (auto refused = read_args_text(call, entry)) {
    answer(*call.responder, PlainRejection{*refused});
    return;
  }
  if (entry.needs_state && !dispatcher.state) {
    answer(*call.responder, PlainRejection{state_not_managed_text(call.name)});
    return;
  }
  CommandContext context{*dispatcher.app, dispatcher.state};
  CommandArgs args = args_of(call);
  if (entry.deferred) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Reply reply = [responder = call.responder, answered](Answer outcome) {
      if (!answered->exchange(true)) answer(*responder, std::move(outcome));
    };
    try {
      entry.deferred(context, args, reply);
    } catch (const ArgumentError& e) {
      reply(PlainRejection{e.what()});
    } catch (const std::exception& e) {
      reply(PlainRejection{fmt::format("command {} failed: {}", call.name, e.what())});
    }
    return;
  }
  Answer outcome;
  try {
    outcome = entry.sync(context, args);
  } catch (const ArgumentError& e) {
    outcome = PlainRejection{e.what()};
  } catch (const std::exception& e) {
    // A handler fault must not take the program down with it.
    outcome = PlainRejection{fmt::format("command {} failed: {}", call.name, e.what())};
  }
  answer(*call.responder, std::move(outcome));
}

}  // namespace

bool dispatch_command(Dispatcher& dispatcher, CommandCall call) {
  const CommandEntry* entry = dispatcher.table->find(call.name);
  if (!entry) return false;
  {
    std::lock_guard lock(dispatcher.lanes->mutex);
    auto it = dispatcher.lanes->waiting.find(call.lane);
    if (it != dispatcher.lanes->waiting.end()) {
      it->second.push_back(std::move(call));
      return true;
    }
    if (entry->off_main) dispatcher.lanes->waiting.try_emplace(call.lane);
  }
  run_call(dispatcher, *entry, std::move(call));
  return true;
}

}  // namespace velmor
