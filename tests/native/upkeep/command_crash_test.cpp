// The vault's commands killed with SIGKILL at random moments: saves, trash, restore, moves
// between folders, order writes, folder renames and the start-up upkeep, each run by a child
// process that reports every command before it starts and once its answer came back. After each
// kill the vault must hold every page, every file must parse, and every answered change must be
// on disk (the change in flight may or may not have landed). Then the start-up upkeep runs to
// its end and the same must still hold.
//
// VELMOR_CRASH_ROUNDS sets the number of kills (a short loop by default; tests/crash/kill_loop.sh
// runs a long one). The last line printed sums the run up.
//
// The second loop does the same around sync switches: saves, image imports and exports while
// sync is turned on and off back to back, killed at random; the vault the next start chooses
// must hold every answered save and every answered image (VELMOR_SWITCH_CRASH_ROUNDS kills).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "json/json_reader.h"
#include "sync/startup_upkeep.h"
#include "sync/change_watcher.h"
#include "sync/conflicts.h"
#include "sync/vault_files.h"
#include "shell/chosen_paths.h"
#include "shell/command_table.h"
#include "shell/dispatcher.h"
#include "sync/sync_state.h"
#include "support/fake_app.h"
#include "support/file_call_log.h"
#include "upkeep/crash_child.h"
#include "assets/asset_dirs.h"
#include "assets/image_fixtures.h"
#include "formats/markdown_export.h"
#include "vault/atomic_write.h"
#include "vault/folder_file.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"
#include "sync/startup_root.h"
#include "vault/vault_root.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::ChildCommands;
using testing::in_child;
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

// ---- Sync switches ----

constexpr int kSwitchPages = 24;

int switch_rounds_wanted() {
  const char* text = std::getenv("VELMOR_SWITCH_CRASH_ROUNDS");
  int rounds = text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 12;
}

// What the answered commands promise: each page's title and the images imported.
struct SwitchModel {
  std::map<std::string, std::string> titles;
  std::set<std::string> images;  // asset ids, stored as png
};

// Stands for an image: a small PNG (the store keeps only a picture that decodes) and the counter
// after its end, so each is new.
std::string image_bytes(const std::string& counter) { return testing::make_png({4, 4}) + "image " + counter; }

// The start's choice of the vault, as the start command makes it; called directly, since a
// forked child has none of the parent's pool threads to run an asynchronous command on.
fs::path choose_vault_as_a_start_does(ChildCommands& commands) {
  auto local = default_vault_root(commands.app);
  if (!local) _exit(6);
  auto chosen = resolve_startup_vault_root(commands.app, commands.state, *local);
  if (!chosen) _exit(6);
  auto stored = store_startup_vault_root(commands.app, commands.state, std::move(chosen).value());
  if (!stored) _exit(6);
  return stored->vault_root;
}

// The child: turns sync on and off back to back (each switch as soon as the last one ended)
// while it saves pages, imports images and exports them, reporting each command before it
// starts (B) and when it was answered (A), each switch it starts (S) and each it saw end (D);
// an export that misses an answered image is reported (L).
[[noreturn]] void run_switch_workload(const fs::path& data, const fs::path& cloud, const fs::path& exports,
                                      SwitchModel model, unsigned seed, int fd) {
  ::setenv("VELMOR_CLOUD_CONTAINER", cloud.c_str(), 1);
  ChildCommands commands(data, data / "vault");
  (void)choose_vault_as_a_start_does(commands);
  std::mt19937 rng(seed);
  std::vector<std::string> ids, images(model.images.begin(), model.images.end());
  for (const auto& [id, title] : model.titles) ids.push_back(id);
  const std::string filler(3000, 'x');
  bool switching = false;
  for (int n = 0;; ++n) {
    const bool busy = commands.state.sync_in_progress->load();
    if (switching && !busy) report(fd, "D switch - -\n");
    switching = busy;
    if (!busy && rng() % 2 == 0) {
      auto stored = read_sync_state(commands.app);
      const bool on = stored && stored->icloud_enabled;
      report(fd, on ? "S disable - -\n" : "S enable - -\n");
      commands.call(on ? "disable_icloud_sync" : "enable_icloud_sync", Json::object());
      switching = true;
    }
    const std::string counter = fmt::format("{}-{}", seed % 100000, n);
    const unsigned pick = rng() % 10;
    if (pick < 6) {
      Step step{"save", ids[rng() % ids.size()], "s" + counter};
      report(fd, step_line('B', step));
      Json read = commands.call("read_page", Json{{"id", step.target}});
      Json page = read["page"];
      page["title"] = step.value;
      page["content"] = Json{{"type", "doc"}, {"body", filler + counter}};
      commands.call("write_page", Json{{"req", {{"page", page}, {"expectedEtag", read["etag"]}}}});
      report(fd, step_line('A', step));
    } else if (pick < 9) {
      const std::string bytes = image_bytes(counter);
      Step step{"image", etag_for_bytes(bytes), ""};
      report(fd, step_line('B', step));
      Json list = Json::array();
      for (unsigned char c : bytes) list.push_back(c);
      Json meta = commands.call("write_image_bytes", Json{{"bytes", list}, {"mime", "image/png"}});
      if (meta["assetId"] != step.target) _exit(5);
      images.push_back(step.target);
      report(fd, step_line('A', step));
    } else {
      commands.choose(PathChoice::SaveFile, exports / "page.md");
      commands.call("export_single_file",
                    Json{{"req", {{"filePath", (exports / "page.md").string()}, {"content", "# " + counter}}}});
      if (!images.empty()) {
        // The image export's own work, on the current vault (its command runs on the pool).
        const std::string& id = images[rng() % images.size()];
        auto root = get_vault_root(commands.state);
        auto out = export_markdown_assets(assets_blobs_dir(*root), {exports.string(), "bundle", {{id, "png"}}, std::nullopt});
        if (!out) _exit(7);
        if (out->missing != 0) report(fd, step_line('L', Step{"image", id, ""}));
      }
    }
  }
}

struct ChosenVault {
  fs::path root;
  std::map<std::string, std::string> titles;
  std::set<std::string> images;
  int corrupt = 0, conflict_copies = 0;
  std::vector<std::string> problems;
};

// Reads the notes and the image store of the vault a start chose.
ChosenVault read_chosen(const fs::path& root) {
  ChosenVault vault{root, {}, {}, 0, 0, {}};
  for (const auto& name : testing::names_in(root / "velmor_pages")) {
    if (!name.ends_with(".json")) continue;
    if (!is_standard_note_filename(name)) {
      ++vault.conflict_copies;
      continue;
    }
    try {
      PageFile page = read_page_file(read_text(root / "velmor_pages" / name));
      vault.titles[page.id] = page.title;
    } catch (const std::exception& e) {
      ++vault.corrupt;
      vault.problems.push_back(fmt::format("{} does not parse: {}", name, e.what()));
    }
  }
  const fs::path assets = root / ".app/assets";
  for (const auto& name : testing::names_in(assets / "meta")) {
    if (!name.ends_with(".json")) continue;
    const std::string id = name.substr(0, name.size() - 5);
    try {
      (void)parse_json_value_strict(read_text(assets / "meta" / name));
      if (fs::exists(assets / "blobs" / (id + ".png"))) vault.images.insert(id);
    } catch (const std::exception& e) {
      ++vault.corrupt;
      vault.problems.push_back(fmt::format("image record {} does not parse: {}", name, e.what()));
    }
  }
  return vault;
}

TEST(CommandCrashSafety, KilledAroundSyncSwitchesKeepEveryAnsweredSaveAndImage) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path cloud = t.path() / "cloud";
  const fs::path exports = t.path() / "exports";
  const fs::path chosen_file = t.path() / "chosen";
  fs::create_directories(cloud);
  fs::create_directories(exports);
  ASSERT_TRUE(ensure_vault_layout(data / "vault").ok());
  SwitchModel model;
  ASSERT_TRUE(in_child([&] {
    ChildCommands commands(data, data / "vault");
    for (int i = 0; i < kSwitchPages; ++i) commands.call("create_page", Json{{"title", fmt::format("Page {}", i)}});
  })) << "setting the vault up failed";
  for (const auto& [id, title] : read_chosen(data / "vault").titles) model.titles[id] = title;
  ASSERT_EQ(model.titles.size(), static_cast<std::size_t>(kSwitchPages));

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause_us(20000, 250000);
  int kills = 0, answered_saves = 0, answered_images = 0, lost_saves = 0, lost_images = 0, corrupt = 0,
      missed_exports = 0, switches = 0, killed_in_switch = 0, conflict_copies = 0;
  std::map<std::string, int> killed_in;
  std::vector<std::string> problems;
  const int rounds = switch_rounds_wanted();
  for (int round = 0; round < rounds && problems.size() < 20; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const unsigned child_seed = rng();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      run_switch_workload(data, cloud, exports, model, child_seed, fds[1]);
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the workload ended by itself with " << WEXITSTATUS(status);
    ++kills;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);

    std::optional<Step> in_flight;
    bool switch_running = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.size() < 2) continue;
      Step step = parse_step(line);
      switch (line[0]) {
        case 'B': in_flight = step; break;
        case 'S': ++switches; switch_running = true; break;
        case 'D': switch_running = false; break;
        case 'L':
          ++missed_exports;
          problems.push_back(fmt::format("round {}: an export missed answered image {}", round, step.target));
          break;
        default:
          if (step.kind == "save") {
            model.titles[step.target] = step.value;
            ++answered_saves;
          } else {
            model.images.insert(step.target);
            ++answered_images;
          }
          in_flight.reset();
      }
    }
    killed_in_switch += switch_running ? 1 : 0;
    ++killed_in[in_flight ? in_flight->kind : "nothing"];

    // The next start: it chooses the vault, runs its upkeep to the end and says which.
    ::unlink(chosen_file.c_str());
    ASSERT_TRUE(in_child([&] {
      ::setenv("VELMOR_CLOUD_CONTAINER", cloud.c_str(), 1);
      ChildCommands commands(data, data / "vault");
      const fs::path chosen = choose_vault_as_a_start_does(commands);
      stop_icloud_watcher();
      testing::write_text(chosen_file, chosen.string());
    })) << "round " << round << ": the start failed";
    ChosenVault vault = read_chosen(read_text(chosen_file));
    const std::string when = fmt::format("round {} (in flight: {}{}, {})", round, in_flight ? in_flight->kind : "nothing",
                                         switch_running ? " during a switch" : "", vault.root.filename().string());
    corrupt += vault.corrupt;
    conflict_copies += vault.conflict_copies;
    for (const auto& p : vault.problems) problems.push_back(when + ": " + p);
    for (const auto& [id, title] : model.titles) {
      auto found = vault.titles.find(id);
      const bool landed = in_flight && in_flight->kind == "save" && in_flight->target == id;
      if (found == vault.titles.end() || (found->second != title && !(landed && found->second == in_flight->value))) {
        ++lost_saves;
        problems.push_back(fmt::format("{}: page {} has title {}, answered {}", when, id,
                                       found == vault.titles.end() ? "(gone)" : found->second, title));
      }
    }
    for (const auto& id : model.images)
      if (!vault.images.contains(id)) {
        ++lost_images;
        problems.push_back(fmt::format("{}: answered image {} is missing", when, id));
      }
    // What landed of the step in flight is what the next round starts from.
    for (auto& [id, title] : model.titles)
      if (vault.titles.contains(id)) title = vault.titles.at(id);
    if (in_flight && in_flight->kind == "image" && vault.images.contains(in_flight->target))
      model.images.insert(in_flight->target);
  }
  std::string during;
  for (const auto& [kind, count] : killed_in) during += fmt::format(" {} {}", kind, count);
  std::printf("switch crash loop: %d kills (%d during a switch; in flight:%s), %d switches started, %d answered "
              "saves, %d answered images, %d corrupt files, %d lost saves, %d lost images, %d exports missing an "
              "image, %d conflict copies\n",
              kills, killed_in_switch, during.c_str(), switches, answered_saves, answered_images, corrupt, lost_saves,
              lost_images, missed_exports, conflict_copies);
  for (const auto& p : problems) ADD_FAILURE() << p;
  EXPECT_EQ(corrupt + lost_saves + lost_images + missed_exports, 0);
}

// ---- Keeping the other version of a conflict, and importing another vault ----

// Every page file of the folder reads as a page; the names of those that do not.
std::vector<std::string> torn_pages(const fs::path& dir) {
  std::vector<std::string> torn;
  for (const auto& name : testing::names_in(dir)) {
    if (!name.ends_with(".json")) continue;
    try {
      (void)read_page_file(read_text(dir / name));
    } catch (const std::exception&) {
      torn.push_back(name);
    }
  }
  return torn;
}

// Kills `body` (run in a child until killed) after a random pause; false when it ended by itself.
template <class F>
bool killed_at_random(std::mt19937& rng, int max_pause_us, F body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, max_pause_us)(rng)));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

// The file calls `act` makes on the commands of a new child, run once to its end.
template <class F>
std::vector<std::string> file_calls_of(const fs::path& data, const fs::path& root, F act) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ChildCommands commands(data, root);
    testing::FileCallLog log;
    set_file_system_for_testing(&log);
    act(commands);
    set_file_system_for_testing(nullptr);
    std::string text;
    for (const auto& op : log.operations()) text += op + "\n";
    report(fds[1], text);
    _exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<std::string> calls;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

// Runs `act` on the commands of a new child that kills itself at the `nth` file call `act`
// makes (a write half done); false when it ended by itself first.
template <class F>
bool killed_at_call(const fs::path& data, const fs::path& root, std::size_t nth, F act) {
  pid_t child = ::fork();
  if (child == 0) {
    ChildCommands commands(data, root);
    testing::KillAtFileCall killer(nth);
    set_file_system_for_testing(&killer);
    act(commands);
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Of the calls picked from a trace, those that make a file: its writes, flushes and renames.
std::vector<std::size_t> making_a_file(const std::vector<std::string>& trace, std::vector<std::size_t> picked) {
  std::erase_if(picked, [&](std::size_t nth) {
    const std::string& op = trace[nth - 1];
    return op != "write" && op != "sync" && op != "rename" && op != "rename_noreplace";
  });
  return picked;
}

// Each kill lands where a note could tear: at every distinct write, flush and rename of one
// resolution (a write half done, just before a rename, just before a flush) and of one import
// (its first and its last page's), and a few more at random moments, for whatever goes past the
// file seam.
TEST(CommandCrashSafety, KilledConflictResolutionsAndImportsLeaveNoTornNote) {
  testing::TempDir t;
  const fs::path data = t.path() / "data";
  const fs::path root = data / "vault";
  ASSERT_TRUE(ensure_vault_layout(root).ok());
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  const int random_rounds = std::max(2, rounds_wanted() / 15);
  const std::string id = "0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b";
  const fs::path note = pages_dir(root) / (id + ".json");
  const fs::path copy = pages_dir(root) / (id + " 2.json");
  // Large enough that a write takes several calls' time; the aimed kills need no more.
  const std::string big(120000, 'x');
  auto page_text = [&](const std::string& title) {
    PageFile page = testing::sample_page(id, title);
    page.content["body"] = big;
    return page_file_pretty_text(page);
  };
  testing::write_text(note, page_text("start"));
  int conflict_kills = 0, import_kills = 0, torn_notes = 0, torn_after_import = 0, missing_after_import = 0;
  std::vector<std::string> problems;

  // "Keep other version": the note must read whole after every kill.
  int copies = 0;
  auto place_copy = [&] {
    // The sync client puts its copy in place whole.
    testing::write_text(copy.string() + ".part", page_text(fmt::format("other {}", copies++)));
    fs::rename(copy.string() + ".part", copy);
  };
  auto resolve = [&](ChildCommands& commands) {
    commands.call("resolve_icloud_conflict", Json{{"noteId", id}, {"conflictPath", copy.string()}, {"keepOtherVersion", true}});
  };
  auto check_note = [&](const std::string& when) {
    ++conflict_kills;
    for (const auto& name : torn_pages(pages_dir(root)))
      if (name == id + ".json") {
        ++torn_notes;
        problems.push_back(fmt::format("{}: the note is torn ({} bytes)", when, fs::file_size(note)));
        testing::write_text(note, page_text("repaired"));
      }
    fs::remove_all(data / "versions");  // each resolution keeps a version of the big note
  };
  place_copy();
  const std::vector<std::string> resolution = file_calls_of(data, root, resolve);
  ASSERT_GT(std::count(resolution.begin(), resolution.end(), "rename"), 0) << "the note is put in place by a rename";
  for (std::size_t nth : making_a_file(resolution, testing::distinct_calls(resolution))) {
    place_copy();
    if (!killed_at_call(data, root, nth, resolve)) continue;
    check_note(fmt::format("conflict, killed at call {} ({})", nth, resolution[nth - 1]));
  }
  for (int round = 0; round < random_rounds; ++round) {
    ASSERT_TRUE(killed_at_random(rng, 30000, [&] {
      ChildCommands commands(data, root);
      for (;;) {
        place_copy();
        resolve(commands);
      }
    })) << "round " << round;
    check_note(fmt::format("conflict round {}", round));
  }

  // Importing a vault, killed part-way; the next import completes it.
  const fs::path source = t.path() / "old";
  fs::create_directories(source / "velmor_pages");
  std::set<std::string> source_ids;
  for (int i = 0; i < 12; ++i) {
    std::string other = fmt::format("{:08x}-0000-4000-8000-000000000000", i + 1);
    PageFile page = testing::sample_page(other, fmt::format("old {}", i));
    page.content["body"] = std::string(30000, 'y');
    testing::write_text(source / "velmor_pages" / (other + ".json"), page_file_pretty_text(page));
    source_ids.insert(other);
  }
  auto clear_imported = [&] {
    for (const auto& name : testing::names_in(pages_dir(root)))
      if (name != id + ".json") fs::remove(pages_dir(root) / name);
  };
  auto import = [&](ChildCommands& commands) {
    commands.choose(PathChoice::Folder, source);
    commands.call("migrate_vault", Json{{"path", source.string()}});
  };
  auto import_once = [&] {
    ChildCommands commands(data, root);
    import(commands);
  };
  auto check_import = [&](const std::string& when) {
    ++import_kills;
    for (const auto& name : torn_pages(pages_dir(root))) {
      ++torn_after_import;
      problems.push_back(fmt::format("{}: {} is torn after the kill", when, name));
    }
    if (!in_child(import_once)) problems.push_back(when + ": the import again failed");
    for (const auto& name : torn_pages(pages_dir(root)))
      problems.push_back(fmt::format("{}: {} is still torn after importing again", when, name));
    for (const auto& other : source_ids)
      if (!fs::exists(pages_dir(root) / (other + ".json"))) {
        ++missing_after_import;
        problems.push_back(fmt::format("{}: {} is missing after importing again", when, other));
      }
  };
  clear_imported();
  const std::vector<std::string> importing = file_calls_of(data, root, import);
  ASSERT_GT(std::count(importing.begin(), importing.end(), "write"), 1) << "the import writes its pages";
  for (std::size_t nth : making_a_file(importing, testing::first_and_last_of_each(importing))) {
    clear_imported();
    if (!killed_at_call(data, root, nth, import)) continue;
    check_import(fmt::format("import, killed at call {} ({})", nth, importing[nth - 1]));
  }
  for (int round = 0; round < random_rounds; ++round) {
    clear_imported();
    ASSERT_TRUE(killed_at_random(rng, 20000, [&] {
      ChildCommands commands(data, root);
      for (;;) import(commands);
    })) << "round " << round;
    check_import(fmt::format("import round {}", round));
  }
  std::printf("conflict and import kills: %d while keeping the other version, %d while importing; %d torn notes, "
              "%d torn imported pages, %d pages missing after importing again\n",
              conflict_kills, import_kills, torn_notes, torn_after_import, missing_after_import);
  for (const auto& p : problems) ADD_FAILURE() << p;
  EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace velmor
