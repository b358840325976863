// The vault's commands killed with SIGKILL at random moments: saves, trash, restore, moves
// between folders, order writes, folder renames and the start-up upkeep, each run by a child
// process that reports every command before it starts and once its answer came back. After each
// kill the vault must hold every page, every file must parse, and every answered change must be
// on disk (the change in flight may or may not have landed). Then the start-up upkeep runs to
// its end and the same must still hold.
//
// VELMOR_CRASH_ROUNDS sets the number of kills (a short loop by default; tests/crash/kill_loop.sh
// runs a long one). The last line printed sums the run up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "json/json_reader.h"
#include "order/startup_upkeep.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "support/fake_app.h"
#include "vault/folder_file.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::read_text;

constexpr int kPages = 6;
constexpr int kFolders = 2;

struct PageState {
  bool trashed = false;
  std::optional<std::string> folder;
  std::string title;
  bool operator==(const PageState&) const = default;
};

// What the vault holds, as far as the workload is concerned.
struct Model {
  std::map<std::string, PageState> pages;
  std::map<std::string, std::string> folders;  // id → name
};

// One command of the workload and the state it leaves when it lands.
struct Step {
  std::string kind;  // write, trash, restore, move, order, rename, upkeep
  std::string target;
  std::string value;  // the new title, folder ("-" for none) or folder name
};

std::string step_line(char tag, const Step& s) { return fmt::format("{} {} {} {}\n", tag, s.kind, s.target.empty() ? "-" : s.target, s.value.empty() ? "-" : s.value); }

Step parse_step(const std::string& line) {
  std::istringstream in(line.substr(2));
  Step s;
  in >> s.kind >> s.target >> s.value;
  if (s.target == "-") s.target.clear();
  return s;
}

void apply(Model& model, const Step& s) {
  if (s.kind == "write") model.pages[s.target].title = s.value;
  else if (s.kind == "trash") model.pages[s.target].trashed = true;
  else if (s.kind == "restore") model.pages[s.target].trashed = false;
  else if (s.kind == "move") model.pages[s.target].folder = s.value == "-" ? std::nullopt : std::optional(s.value);
  else if (s.kind == "rename") model.folders[s.target] = s.value;
}

struct Disk {
  Model model;
  int corrupt = 0;
  std::vector<std::string> problems;
};

// Reads every page and folder file; a file that does not parse is counted and named.
Disk read_disk(const fs::path& root) {
  Disk disk;
  auto scan = [&](const fs::path& dir, bool trashed) {
    for (const auto& name : testing::names_in(dir)) {
      if (name.find(".tmp-") != std::string::npos || !name.ends_with(".json")) continue;
      try {
        PageFile page = read_page_file(read_text(dir / name));
        PageState state{trashed, page.folder_id, page.title};
        // A page present in both places counts as active: that is what the upkeep keeps.
        if (!trashed || !disk.model.pages.contains(page.id)) disk.model.pages[page.id] = state;
      } catch (const std::exception& e) {
        ++disk.corrupt;
        disk.problems.push_back(fmt::format("{} does not parse: {}", name, e.what()));
      }
    }
  };
  scan(pages_dir(root), false);
  scan(trash_dir(root), true);
  for (const auto& name : testing::names_in(folders_dir(root))) {
    if (name.find(".tmp-") != std::string::npos || !name.ends_with(".json")) continue;
    try {
      FolderFile folder = read_folder_file(read_text(folders_dir(root) / name));
      disk.model.folders[folder.id] = folder.name;
    } catch (const std::exception& e) {
      ++disk.corrupt;
      disk.problems.push_back(fmt::format("folder {} does not parse: {}", name, e.what()));
    }
  }
  for (const char* order : {"page-order.json", "trash-order.json"}) {
    fs::path file = app_dir(root) / order;
    if (!fs::exists(file)) continue;
    try {
      (void)parse_json_value_strict(read_text(file));
    } catch (const std::exception& e) {
      ++disk.corrupt;
      disk.problems.push_back(fmt::format("{} does not parse: {}", order, e.what()));
    }
  }
  return disk;
}

struct Tally {
  int kills = 0, answered = 0, corrupt = 0, lost_pages = 0, lost_changes = 0;
  std::map<std::string, int> killed_in;  // the kind of command each kill interrupted
};

// Compares the disk with the answered state; the step in flight may have landed or not.
void check(const Disk& disk, const Model& answered, const std::optional<Step>& in_flight, Tally& tally,
           std::vector<std::string>& problems, const std::string& when) {
  Model landed = answered;
  if (in_flight) apply(landed, *in_flight);
  tally.corrupt += disk.corrupt;
  for (const auto& p : disk.problems) problems.push_back(when + ": " + p);
  for (const auto& [id, expected] : answered.pages) {
    auto found = disk.model.pages.find(id);
    if (found == disk.model.pages.end()) {
      ++tally.lost_pages;
      problems.push_back(fmt::format("{}: page {} is gone", when, id));
    } else if (found->second != expected && found->second != landed.pages.at(id)) {
      ++tally.lost_changes;
      problems.push_back(fmt::format("{}: page {} is (trashed {}, folder {}, title {}), answered (trashed {}, folder {}, title {})",
                                     when, id, found->second.trashed, found->second.folder.value_or("-"),
                                     found->second.title, expected.trashed, expected.folder.value_or("-"), expected.title));
    }
  }
  for (const auto& [id, name] : answered.folders) {
    auto found = disk.model.folders.find(id);
    if (found == disk.model.folders.end() || (found->second != name && found->second != landed.folders.at(id))) {
      ++tally.lost_changes;
      problems.push_back(fmt::format("{}: folder {} is named {}, answered {}", when, id,
                                     found == disk.model.folders.end() ? "(gone)" : found->second, name));
    }
  }
}

// A fresh dispatcher in the child: the parent's threads do not survive a fork.
struct ChildCommands {
  ChildCommands(const fs::path& data, const fs::path& root) : app(data), state(data), table(build_command_table()) {
    *state.vault_root.lock() = root;
  }
  Json call(const std::string& name, Json args) {
    auto out = testing::call_command(dispatcher, name, std::move(args));
    if (!out.resolved) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), out.text.c_str());
      _exit(2);
    }
    return out.value;
  }
  testing::FakeAppHandle app;
  AppState state;
  CommandTable table;
  Dispatcher dispatcher{&table, &app, &state};
};

void report(int fd, const std::string& line) {
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

// The child: picks commands at random on what it knows of the vault and runs them until killed.
[[noreturn]] void run_workload(const fs::path& data, const fs::path& root, Model model, unsigned seed, int fd) {
  ChildCommands commands(data, root);
  std::mt19937 rng(seed);
  auto pick = [&](auto&& wanted) -> std::optional<std::string> {
    std::vector<std::string> ids;
    for (const auto& [id, page] : model.pages)
      if (wanted(page)) ids.push_back(id);
    if (ids.empty()) return std::nullopt;
    return ids[rng() % ids.size()];
  };
  std::vector<std::string> folder_ids;
  for (const auto& [id, name] : model.folders) folder_ids.push_back(id);
  const std::string filler(6000, 'x');
  for (int n = 0;; ++n) {
    const std::string counter = fmt::format("{}-{}", seed % 100000, n);
    Step step;
    switch (rng() % 7) {
      case 0: {
        auto id = pick([](const PageState& p) { return !p.trashed; });
        if (!id) continue;
        step = {"write", *id, "t" + counter};
        break;
      }
      case 1: {
        auto id = pick([](const PageState& p) { return !p.trashed; });
        if (!id) continue;
        step = {"trash", *id, ""};
        break;
      }
      case 2: {
        auto id = pick([](const PageState& p) { return p.trashed; });
        if (!id) continue;
        step = {"restore", *id, ""};
        break;
      }
      case 3: {
        auto id = pick([](const PageState& p) { return !p.trashed; });
        if (!id) continue;
        std::size_t choice = rng() % (folder_ids.size() + 1);
        step = {"move", *id, choice == folder_ids.size() ? "-" : folder_ids[choice]};
        break;
      }
      case 4: step = {"order", "", ""}; break;
      case 5: step = {"rename", folder_ids[rng() % folder_ids.size()], "f" + counter}; break;
      default: step = {"upkeep", "", ""}; break;
    }
    report(fd, step_line('B', step));
    if (step.kind == "write") {
      Json read = commands.call("read_page", Json{{"id", step.target}});
      Json page = read["page"];
      page["title"] = step.value;
      page["content"] = Json{{"type", "doc"}, {"body", filler + counter}};
      commands.call("write_page", Json{{"req", {{"page", page}, {"expectedEtag", read["etag"]}}}});
    } else if (step.kind == "trash") {
      commands.call("trash_page", Json{{"id", step.target}});
    } else if (step.kind == "restore") {
      Json restored = commands.call("restore_page", Json{{"id", step.target}});
      if (restored.dump().find(step.target) == std::string::npos) _exit(4);  // came back under another id
    } else if (step.kind == "move") {
      Json args{{"pageId", step.target}, {"position", rng() % 4}};
      if (step.value != "-") args["destinationFolderId"] = step.value;
      commands.call("move_page_to_folder", args);
    } else if (step.kind == "order") {
      Json order{{"root", Json::array()}, {"folders", Json::object()}};
      std::vector<std::pair<std::string, PageState>> active;
      for (const auto& entry : model.pages)
        if (!entry.second.trashed) active.push_back(entry);
      std::shuffle(active.begin(), active.end(), rng);
      for (const auto& [id, page] : active) {
        if (page.folder) order["folders"][*page.folder].push_back(id);
        else order["root"].push_back(id);
      }
      commands.call("write_page_order", Json{{"order", order}});
    } else if (step.kind == "rename") {
      commands.call("rename_folder", Json{{"id", step.target}, {"name", step.value}});
    } else {
      run_local_startup_upkeep(commands.app, commands.state, root);
    }
    apply(model, step);
    report(fd, step_line('A', step));
  }
}

// Runs `body` in a child to its end; false when it failed.
template <class F>
bool in_child(F body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int rounds_wanted() {
  const char* text = std::getenv("VELMOR_CRASH_ROUNDS");
  int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 30;
}

TEST(CommandCrashSafety, KilledCommandsKeepEveryPageAndEveryAnsweredChange) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path root = data / "vault";
  ASSERT_TRUE(ensure_vault_layout(root).ok());
  ASSERT_TRUE(in_child([&] {
    ChildCommands commands(data, root);
    std::vector<std::string> folders;
    for (int i = 0; i < kFolders; ++i) folders.push_back(commands.call("create_folder", Json{{"name", fmt::format("Folder {}", i)}})["id"]);
    for (int i = 0; i < kPages; ++i) {
      Json args{{"title", fmt::format("Page {}", i)}};
      if (i % 3 == 1) args["folderId"] = folders[static_cast<std::size_t>(i) % folders.size()];
      commands.call("create_page", args);
    }
  })) << "setting the vault up failed";
  Disk start = read_disk(root);
  ASSERT_EQ(start.model.pages.size(), static_cast<std::size_t>(kPages));
  ASSERT_EQ(start.model.folders.size(), static_cast<std::size_t>(kFolders));
  Model model = start.model;

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause_us(0, 40000);
  Tally tally;
  std::vector<std::string> problems;
  const int rounds = rounds_wanted();
  for (int round = 0; round < rounds && problems.size() < 20; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const unsigned child_seed = rng();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      run_workload(data, root, model, child_seed, fds[1]);
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the workload ended by itself with " << WEXITSTATUS(status);
    ++tally.kills;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);

    std::optional<Step> in_flight;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() < 2) continue;
      Step step = parse_step(line);
      if (line[0] == 'B') {
        in_flight = step;
      } else {
        apply(model, step);
        in_flight.reset();
        ++tally.answered;
      }
    }
    ++tally.killed_in[in_flight ? in_flight->kind : "nothing"];
    const std::string when = fmt::format("round {} (in flight: {})", round, in_flight ? in_flight->kind : "nothing");
    check(read_disk(root), model, in_flight, tally, problems, when + ", after the kill");

    // The next start's upkeep, run to its end, keeps it all.
    ASSERT_TRUE(in_child([&] {
      testing::FakeAppHandle app(data);
      AppState state(data);
      run_local_startup_upkeep(app, state, root);
    })) << "round " << round << ": the upkeep failed";
    Disk after = read_disk(root);
    check(after, model, in_flight, tally, problems, when + ", after the upkeep");
    // What landed of the step in flight is what the next round starts from.
    for (auto& [id, page] : model.pages)
      if (after.model.pages.contains(id)) page = after.model.pages.at(id);
    for (auto& [id, name] : model.folders)
      if (after.model.folders.contains(id)) name = after.model.folders.at(id);
  }
  std::string during;
  for (const auto& [kind, count] : tally.killed_in) during += fmt::format(" {} {}", kind, count);
  std::printf("crash loop: %d kills (during:%s), %d answered commands, %d corrupt files, %d lost pages, "
              "%d lost answered changes\n",
              tally.kills, during.c_str(), tally.answered, tally.corrupt, tally.lost_pages, tally.lost_changes);
  for (const auto& p : problems) ADD_FAILURE() << p;
  EXPECT_EQ(tally.corrupt + tally.lost_pages + tally.lost_changes, 0);
}

}  // namespace
}  // namespace velmor
