// Page reads and writes keep the main thread free: a command that writes pages or folders waits
// for a sync switch's last copies on the blocking pool while the main loop goes on running other
// work, and is answered once the switch lets it through, before the caller's later calls; a page
// of any size is read and written off the main thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "json/json_writer.h"
#include "shell/chosen_paths.h"
#include "shell/vault_switch_gate.h"
#include "support/fake_app.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;

// Stands for the main thread: runs what is posted to it, one at a time, in order.
class MainLoop {
 public:
  MainLoop() : thread_([this] { run(); }) {}
  ~MainLoop() {
    post({});
    thread_.join();
  }
  void post(std::function<void()> fn) {
    std::lock_guard l(mutex_);
    queue_.push_back(std::move(fn));
    cv_.notify_all();
  }
  // Whether the loop runs something posted now (a guard against a stuck loop, not a timing).
  bool runs_a_task() {
    auto ran = std::make_shared<std::promise<void>>();
    auto done = ran->get_future();
    post([ran] { ran->set_value(); });
    return done.wait_for(30s) == std::future_status::ready;
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock l(mutex_);
        cv_.wait(l, [&] { return !queue_.empty(); });
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!fn) return;
      fn();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
};

class LoopApp : public testing::FakeAppHandle {
 public:
  LoopApp(const fs::path& dir, MainLoop& loop) : FakeAppHandle(dir), loop_(loop) {}
  void run_on_main(std::function<void()> fn) override { loop_.post(std::move(fn)); }

 private:
  MainLoop& loop_;
};

// The answers of one caller, in the order they arrive.
struct Answers {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<std::string, bool>> got;  // command, resolved
  std::vector<std::string> texts;

  bool wait_for(std::size_t n) {
    std::unique_lock l(mutex);
    return cv.wait_for(l, 30s, [&] { return got.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard l(mutex);
    return got.size();
  }
};

class Recording : public Responder {
 public:
  Recording(Answers& answers, std::string name) : answers_(answers), name_(std::move(name)) {}
  void resolve(std::string text) override { add(true, std::move(text)); }
  void reject(std::string text) override { add(false, std::move(text)); }

 private:
  void add(bool resolved, std::string text) {
    std::lock_guard l(answers_.mutex);
    answers_.got.emplace_back(name_, resolved);
    answers_.texts.push_back(std::move(text));
    answers_.cv.notify_all();
  }
  Answers& answers_;
  std::string name_;
};

// A vault with a page A (saved once, so it has a version), a page B in the trash, a trashed
// folder and a conflict copy of A, set up through the commands themselves.
struct Vault {
  Vault() {
    root = h.temp.path() / "vault";
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    h.set_vault_root(root);
    a = h.call("create_page", Json{{"title", "A"}}).value;
    Json page = a["page"];
    page["title"] = "A, saved";
    a_saved_etag = h.call("write_page", Json{{"req", {{"page", page}, {"expectedEtag", a["etag"]}}}}).value["etag"];
    a["page"] = page;
    version_id = h.call("list_page_versions", Json{{"id", a_id()}}).value.at(0).at("versionId");
    b_id = h.call("create_page", Json{{"title", "B"}}).value["page"]["id"];
    EXPECT_TRUE(h.call("trash_page", Json{{"id", b_id}}).resolved);
    folder_id = h.call("create_folder", Json{{"name", "F"}}).value["id"];
    EXPECT_TRUE(h.call("trash_folder", Json{{"id", folder_id}}).resolved);
    conflict = pages_dir(root) / (a_id() + " 2.json");
    PageFile other = page_file_from_json(Json(page));
    other.title = "A, from elsewhere";
    std::ofstream(conflict) << page_file_pretty_text(other);
    // Another vault folder with one note, to copy in.
    migrate_from = h.temp.path() / "other";
    EXPECT_TRUE(ensure_vault_layout(migrate_from).ok());
    other.id = "8d3f0a52-6c1e-4b7a-9f20-3e5d7c9b1a40";
    std::ofstream(pages_dir(migrate_from) / (other.id + ".json")) << page_file_pretty_text(other);
    h.choose(PathChoice::Folder, migrate_from);
  }
  std::string a_id() const { return a["page"]["id"]; }

  testing::CommandHarness h;
  fs::path root, conflict, migrate_from;
  Json a;
  std::string a_saved_etag, version_id, b_id, folder_id;
};

struct Case {
  const char* name;
  std::function<Json(Vault&)> args;
};

// Every command that writes pages or folders into the vault, and so waits for a switch's last
// copies.
const std::vector<Case>& gated_commands() {
  static const std::vector<Case> cases = {
      {"write_page",
       [](Vault& v) {
         Json page = v.a["page"];
         page["title"] = "A, saved during a switch";
         return Json{{"req", {{"page", page}, {"expectedEtag", v.a_saved_etag}}}};
       }},
      {"create_page", [](Vault&) { return Json{{"title", "Made during a switch"}}; }},
      {"delete_page", [](Vault& v) { return Json{{"id", v.a_id()}}; }},
      {"create_folder", [](Vault&) { return Json{{"name", "Made during a switch"}}; }},
      {"trash_page", [](Vault& v) { return Json{{"id", v.a_id()}}; }},
      {"delete_trashed_page", [](Vault& v) { return Json{{"id", v.b_id}}; }},
      {"delete_trashed_folder", [](Vault& v) { return Json{{"id", v.folder_id}}; }},
      {"empty_trash", [](Vault&) { return Json::object(); }},
      {"restore_page_version",
       [](Vault& v) { return Json{{"id", v.a_id()}, {"versionId", v.version_id}, {"expectedEtag", v.a_saved_etag}}; }},
      {"resolve_icloud_conflict",
       [](Vault& v) {
         return Json{{"noteId", v.a_id()}, {"conflictPath", v.conflict.string()}, {"keepOtherVersion", true}};
       }},
  };
  return cases;
}

void dispatch_from_loop(MainLoop& loop, Dispatcher& dispatcher, Answers& answers, const std::string& name,
                        const Json& args) {
  loop.post([&dispatcher, &answers, name, text = compact_json_text(args)] {
    CommandCall call{name, std::nullopt, std::make_shared<Recording>(answers, name), "main"};
    call.args_text = text;
    ASSERT_TRUE(dispatch_command(dispatcher, std::move(call)));
  });
}

TEST(PageCommandsOffMain, WritesWaitForASyncSwitchWhileTheMainLoopRuns) {
  for (const Case& c : gated_commands()) {
    SCOPED_TRACE(c.name);
    Vault v;
    MainLoop loop;
    LoopApp app(v.h.data_dir, loop);
    Dispatcher dispatcher{&v.h.table, &app, v.h.state.get()};
    Answers answers;
    const Json args = c.args(v);
    {
      // A switch at its last step: writes wait until it has moved the root.
      std::optional<VaultSwitchClosure> switching;
      switching.emplace(*v.h.state);
      dispatch_from_loop(loop, dispatcher, answers, c.name, args);
      // The same window's next call waits for the write's answer.
      dispatch_from_loop(loop, dispatcher, answers, "list_folders", Json::object());
      const bool loop_ran = loop.runs_a_task();
      EXPECT_TRUE(loop_ran) << "the main loop waited for the switch";
      EXPECT_EQ(answers.count(), 0u) << "answered through a closed gate";
      switching.reset();
    }
    ASSERT_TRUE(answers.wait_for(2));
    ASSERT_TRUE(loop.runs_a_task());
    std::lock_guard l(answers.mutex);
    EXPECT_EQ(answers.got, (std::vector<std::pair<std::string, bool>>{{c.name, true}, {"list_folders", true}}))
        << answers.texts[0];
  }
}

// Not gated, but as long as the page: a page read (also from the trash), a version snapshot of
// the page sent and a copy of another vault's notes are not done inside the dispatch either.
TEST(PageCommandsOffMain, PagesOfAnySizeAreReadAndWrittenOffTheCallingThread) {
  Vault v;
  const std::vector<std::pair<std::string, Json>> calls = {
      {"read_page", Json{{"id", v.a_id()}}},
      {"read_trashed_page", Json{{"id", v.b_id}}},
      {"snapshot_page_version", Json{{"page", v.a["page"]}}},
      {"migrate_vault", Json{{"path", v.migrate_from.string()}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    // Calls from the loop's own thread: an answer given inside the dispatch is seen at once.
    MainLoop loop;
    LoopApp app(v.h.data_dir, loop);
    Dispatcher dispatcher{&v.h.table, &app, v.h.state.get()};
    Answers answers;
    auto answered_inside = std::make_shared<std::promise<bool>>();
    loop.post([&, name = name, text = compact_json_text(args), answered_inside] {
      CommandCall call{name, std::nullopt, std::make_shared<Recording>(answers, name), "main"};
      call.args_text = text;
      ASSERT_TRUE(dispatch_command(dispatcher, std::move(call)));
      answered_inside->set_value(answers.count() > 0);
    });
    EXPECT_FALSE(answered_inside->get_future().get());
    ASSERT_TRUE(answers.wait_for(1));
    ASSERT_TRUE(loop.runs_a_task());
    std::lock_guard l(answers.mutex);
    EXPECT_TRUE(answers.got[0].second) << answers.texts[0];
  }
}

}  // namespace
}  // namespace velmor
