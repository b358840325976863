#include "shell/dispatcher.h"

#include <fmt/format.h>

#include "shell/task_runtime.h"

namespace velmor {

void CommandTable::add_sync(std::string name, SyncHandler handler, bool needs_state) {
  CommandEntry entry;
  entry.sync = std::move(handler);
  entry.needs_state = needs_state;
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

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

namespace {

void answer(Responder& responder, Answer&& outcome) {
  if (auto* value = std::get_if<Json>(&outcome)) {
    std::string text;
    try {
      text = value->dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception& e) {
      responder.reject(Json(e.what()));
      return;
    }
    responder.resolve(std::move(text));
  } else if (auto* error = std::get_if<AppError>(&outcome)) {
    responder.reject(to_wire(*error));
  } else {
    responder.reject(Json(std::get<PlainRejection>(outcome).text));
  }
}

std::string state_not_managed_text(std::string_view command) {
  return fmt::format("state not managed for field `state` on command `{}`. You must call `.manage()` "
                     "before using this command",
                     command);
}

void run_async(const CommandEntry& entry, Dispatcher dispatcher, CommandCall call) {
  // The task owns the call until it answers.
  auto shared = std::make_shared<CommandCall>(std::move(call));
  spawn_task([&entry, dispatcher, shared]() mutable {
    CommandCall& call = *shared;
    if (!dispatcher.state) return answer(*call.responder, PlainRejection{state_not_managed_text(call.name)});
    CommandContext context{*dispatcher.app, dispatcher.state};
    CommandArgs args(call.name, call.args ? &*call.args : nullptr);
    PoolWork work;
    try {
      work = entry.async(context, args);
    } catch (const ArgumentError& e) {
      return answer(*call.responder, PlainRejection{e.what()});
    }
    std::optional<fs::path> root;
    if (entry.reads_vault_root) {
      auto found = get_vault_root(*dispatcher.state);
      if (!found) return answer(*call.responder, std::move(found).error());
      root = std::move(found).value();
    }
    auto outcome = std::make_shared<std::optional<Answer>>();
    run_blocking(
        [work = std::move(work), root = std::move(root), outcome, &entry]() {
          try {
            *outcome = work(root);
          } catch (const std::exception& e) {
            std::string reason = e.what();
            *outcome = app_error("Internal", entry.failure_prefix + reason, Json{{"error", reason}});
          } catch (...) {
            std::string reason = "task panicked";
            *outcome = app_error("Internal", entry.failure_prefix + reason, Json{{"error", reason}});
          }
        },
        [shared, outcome]() { answer(*shared->responder, std::move(**outcome)); });
  });
}

}  // namespace

bool dispatch_command(Dispatcher& dispatcher, CommandCall call) {
  const CommandEntry* entry = dispatcher.table->find(call.name);
  if (!entry) return false;
  if (entry->async) {
    run_async(*entry, dispatcher, std::move(call));
    return true;
  }
  if (entry->needs_state && !dispatcher.state) {
    answer(*call.responder, PlainRejection{state_not_managed_text(call.name)});
    return true;
  }
  CommandContext context{*dispatcher.app, dispatcher.state};
  CommandArgs args(call.name, call.args ? &*call.args : nullptr);
  Answer outcome;
  try {
    outcome = entry->sync(context, args);
  } catch (const ArgumentError& e) {
    outcome = PlainRejection{e.what()};
  } catch (const std::exception& e) {
    // A handler fault must not take the program down with it.
    outcome = PlainRejection{fmt::format("command {} failed: {}", call.name, e.what())};
  }
  answer(*call.responder, std::move(outcome));
  return true;
}

}  // namespace velmor
