/*
 * Turns the dispatcher's callback-style answers into plain return values, and builds the temporary
 * directories and state that command tests run on. call_command passes a responder to the
 * dispatcher and blocks on it until resolve or reject, from whatever thread, fills in the outcome.
 * The harness wires a dispatcher to its own table, fake app and state, so it must outlive the
 * calls made through it.
 */
#include "support/fake_app.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "shell/command_table.h"
#include "sync/recent_writes.h"

namespace velmor::testing {

namespace {

class WaitingResponder : public Responder {
 public:
  void resolve(std::string compact_json) override { finish(true, std::move(compact_json)); }
  void reject(std::string compact_json) override { finish(false, std::move(compact_json)); }

  CallOutcome wait() {
    std::unique_lock<std::mutex> l(mutex_);
    // The predicate covers an answer that came before the wait began; the time limit turns a
    // missing answer into an exception instead of a hang.
    if (!cv_.wait_for(l, std::chrono::seconds(60), [&] { return done_; }))
      throw std::runtime_error("the command was never answered");
    return outcome_;
  }

 private:
  void finish(bool resolved, std::string text) {
    std::lock_guard<std::mutex> l(mutex_);
    if (done_) throw std::logic_error("a call was answered twice");
    done_ = true;
    outcome_.handled = true;
    outcome_.resolved = resolved;
    // Parsed before the next line moves the text away.
    outcome_.value = Json::parse(text);
    outcome_.text = std::move(text);
    cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  CallOutcome outcome_;
};

}  // namespace

CallOutcome call_command(Dispatcher& dispatcher, const std::string& name, std::optional<Json> args) {
  auto responder = std::make_shared<WaitingResponder>();
  bool handled = dispatch_command(dispatcher, CommandCall{name, std::move(args), responder});
  // An unhandled call returns at once with handled still false, without waiting for an answer.
  if (!handled) return CallOutcome{};
  return responder->wait();
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velmor-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the buffer must be writable and holds the real name only
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

CommandHarness::CommandHarness()
    : data_dir(temp.path() / "data" / "com.velmor.app"),
      config_dir(temp.path() / "config" / "com.velmor.app"),
      app(data_dir, config_dir),
      state(std::make_unique<AppState>(data_dir)),
      table(build_command_table()),
      dispatcher{&table, &app, state.get()} {
  keep_recent_writes_from_notices(*state);
}

// The temporary from lock() lives to the end of the statement, so the assignment happens while it
// is held.
void CommandHarness::set_vault_root(const fs::path& root) { *state->vault_root.lock() = root; }

}  // namespace velmor::testing
