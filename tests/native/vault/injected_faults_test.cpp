// Every writing command under every fault point of its main path: the Nth file-system call
// fails (ENOSPC, EIO, EACCES, EXDEV in turn, writes also short). Whatever the answer, no
// temporary file remains and every JSON file still reads; a success must have done all of its
// work on pages, folders and the trash, and a failure must leave them as they were before or as
// the command would leave them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "json/json_reader.h"
#include "shell/file_system.h"
#include "platform/window_state_file.h"
#include "support/fake_app.h"
#include "support/recording_file_system.h"
#include "support/unflushed_file_system.h"
#include "sync/startup_root.h"
#include "sync/sync_state.h"
#include "sync/vault_files.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::CallOutcome;
using testing::CommandHarness;

// Relative path → bytes, with times and ids the run itself made replaced, so a run can be
// compared with a clean run of the same command.
using Snapshot = std::map<std::string, std::string>;

struct Fixture {
  std::string folder_f, folder_g, page_a, page_b, page_c, page_d;
  Json page_a_file;
  std::string page_a_etag;
};

std::string normalised(std::string text, const std::set<std::string>& known_ids) {
  static const std::regex times(R"re("(createdAt|updatedAt|trashedAt|savedAt)": "[^"]*")re");
  text = std::regex_replace(text, times, "\"$1\": \"<time>\"");
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::string out;
  auto begin = std::sregex_iterator(text.begin(), text.end(), uuid);
  std::size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out.append(text, last, it->position() - last);
    out += known_ids.count(it->str()) ? it->str() : std::string("<new>");
    last = it->position() + it->length();
  }
  out.append(text, last);
  return out;
}

// Pages, folders and the trash: what a command's answer speaks for. The order files are left
// out (their writes are best effort after the main step) and so are versions, except for the
// version store's own case.
Snapshot snapshot(const fs::path& vault, const fs::path& data, const std::set<std::string>& ids, bool with_versions,
                  bool with_orders) {
  Snapshot out;
  auto take = [&](const fs::path& base, const std::string& label) {
    if (!fs::exists(base)) return;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
      if (!entry.is_regular_file()) continue;
      std::string relative = label + "/" + fs::relative(entry.path(), base).string();
      if (!with_orders && (relative.ends_with("page-order.json") || relative.ends_with("trash-order.json"))) continue;
      if (label == "versions") {
        if (!with_versions) continue;
        relative = label + "/" + entry.path().parent_path().filename().string() + "/<version>";
        out[relative + std::to_string(out.size())] = testing::read_text(entry.path());
        continue;
      }
      out[normalised(relative, ids)] = normalised(testing::read_text(entry.path()), ids);
    }
  };
  take(vault, "vault");
  take(data / "versions", "versions");
  return out;
}

void expect_clean_tree(const fs::path& dir, const std::string& where) {
  if (!fs::exists(dir)) return;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << where << ": " << entry.path();
    if (entry.is_regular_file() && name.ends_with(".json")) {
      try {
        (void)parse_json_strict(testing::read_text(entry.path()));
      } catch (const JsonReadError& e) {
        ADD_FAILURE() << where << ": " << entry.path() << " does not read: " << e.what();
      }
    }
  }
}

// A vault with a folder F holding page B, a top-level page A, a trashed page C and a trashed
// folder G with its page D, built through the commands themselves.
struct Template {
  Template() {
    vault = h.temp.path() / "vault";
    EXPECT_TRUE(ensure_vault_layout(vault).ok());
    h.set_vault_root(vault);
    auto id_of = [](const CallOutcome& out) {
      EXPECT_TRUE(out.resolved) << out.text;
      return out.value.contains("page") ? out.value["page"]["id"].get<std::string>() : out.value["id"].get<std::string>();
    };
    f.folder_f = id_of(h.call("create_folder", Json{{"name", "F"}}));
    f.folder_g = id_of(h.call("create_folder", Json{{"name", "G"}}));
    f.page_a = id_of(h.call("create_page", Json{{"title", "A"}}));
    f.page_b = id_of(h.call("create_page", Json{{"title", "B"}, {"folderId", f.folder_f}}));
    f.page_c = id_of(h.call("create_page", Json{{"title", "C"}}));
    f.page_d = id_of(h.call("create_page", Json{{"title", "D"}, {"folderId", f.folder_g}}));
    EXPECT_TRUE(h.call("trash_page", Json{{"id", f.page_c}}).resolved);
    EXPECT_TRUE(h.call("trash_folder", Json{{"id", f.folder_g}}).resolved);
    auto read = h.call("read_page", Json{{"id", f.page_a}});
    f.page_a_file = read.value["page"];
    f.page_a_etag = read.value["etag"];
    ids = {f.folder_f, f.folder_g, f.page_a, f.page_b, f.page_c, f.page_d};
  }
  CommandHarness h;
  fs::path vault;
  Fixture f;
  std::set<std::string> ids;
};

struct FixtureCopy {
  explicit FixtureCopy(const Template& t) {
    vault = h.temp.path() / "vault";
    fs::copy(t.vault, vault, fs::copy_options::recursive);
    fs::create_directories(h.data_dir);
    if (fs::exists(t.h.data_dir))
      fs::copy(t.h.data_dir, h.data_dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    h.set_vault_root(vault);
  }
  CommandHarness h;
  fs::path vault;
};

struct CommandCase {
  const char* name;
  std::function<Json(const Fixture&)> args;
  bool versions = false;
  // Moves of several files report a failure part-way and keep what they already moved, so an
  // error may leave a state between before and after (never a lost or broken file).
  bool all_or_nothing = true;
  bool orders = false;  // the order files are the command's main work
  bool best_effort = false;  // its writes are best effort: a success may have written nothing
};

// The writing commands, each with arguments that make it do its whole work on the template.
std::vector<CommandCase> writing_commands() {
  return {
      {"write_page",
       [](const Fixture& f) {
         Json page = f.page_a_file;
         page["title"] = "A changed";
         return Json{{"req", {{"page", page}, {"expectedEtag", f.page_a_etag}}}};
       }},
      {"create_page", [](const Fixture&) { return Json{{"title", "New"}}; }},
      {"create_folder", [](const Fixture&) { return Json{{"name", "New folder"}}; }},
      {"rename_folder", [](const Fixture& f) { return Json{{"id", f.folder_f}, {"name", "Renamed"}}; }},
      {"trash_page", [](const Fixture& f) { return Json{{"id", f.page_a}}; }},
      {"trash_folder", [](const Fixture& f) { return Json{{"id", f.folder_f}}; }, false, false},
      {"restore_page", [](const Fixture& f) { return Json{{"id", f.page_c}}; }, false, false},
      {"restore_folder", [](const Fixture& f) { return Json{{"id", f.folder_g}}; }, false, false},
      {"move_page_to_folder",
       [](const Fixture& f) { return Json{{"pageId", f.page_a}, {"destinationFolderId", f.folder_f}, {"position", 0}}; }},
      {"write_page_order",
       [](const Fixture& f) {
         return Json{{"order", {{"root", {f.page_a}}, {"folders", {{f.folder_f, {f.page_b}}}}}}};
       },
       false, true, true},
      {"empty_trash", [](const Fixture&) { return Json::object(); }, false, false},
      {"snapshot_page_version", [](const Fixture& f) { return Json{{"page", f.page_a_file}}; }, true, true, false, true},
  };
}

TEST(InjectedFaults, EveryFaultPointOfEveryWritingCommand) {
  // Only what the files hold is compared: the flushes still count as calls and still fail when
  // their turn comes, but never wait for the disk (nor make the deletion of each copy wait).
  testing::UnflushedFileSystem unflushed;
  set_file_system_for_testing(&unflushed);
  Template t;
  set_file_system_for_testing(nullptr);
  const std::vector<CommandCase> cases = writing_commands();
  const int errors[] = {ENOSPC, EIO, EACCES, EXDEV};
  std::size_t fault_points = 0;
  for (const CommandCase& c : cases) {
    const Json args = c.args(t.f);
    Snapshot before, after;
    std::size_t calls = 0;
    {
      FixtureCopy clean(t);
      before = snapshot(clean.vault, clean.h.data_dir, t.ids, c.versions, c.orders);
      FaultyFileSystem counting(unflushed);
      set_file_system_for_testing(&counting);
      CallOutcome out = clean.h.call(c.name, args);
      set_file_system_for_testing(nullptr);
      ASSERT_TRUE(out.resolved) << c.name << ": " << out.text;
      calls = counting.calls();
      after = snapshot(clean.vault, clean.h.data_dir, t.ids, c.versions, c.orders);
      if (!c.orders) {
        ASSERT_NE(before, after) << c.name << " changed nothing";
      }
    }
    for (std::size_t nth = 1; nth <= calls; ++nth) {
      bool write_failed = false;
      for (auto mode : {FaultyFileSystem::Mode::Fail, FaultyFileSystem::Mode::WriteShortThenFail}) {
        if (mode == FaultyFileSystem::Mode::WriteShortThenFail && !write_failed) continue;
        FixtureCopy run(t);
        FaultyFileSystem faulty(unflushed);
        faulty.arm(nth, errors[nth % 4], mode);
        set_file_system_for_testing(&faulty);
        CallOutcome out = run.h.call(c.name, args);
        set_file_system_for_testing(nullptr);
        if (!faulty.fired()) continue;
        const std::string op = faulty.fired_operation();
        write_failed = op == "write";
        ++fault_points;
        const std::string where = std::string(c.name) + " with call " + std::to_string(nth) + " (" + op + ") failing";
        expect_clean_tree(run.vault, where);
        expect_clean_tree(run.h.data_dir, where);
        Snapshot now = snapshot(run.vault, run.h.data_dir, t.ids, c.versions, c.orders);
        if (out.resolved) {
          EXPECT_TRUE(now == after || (c.best_effort && now == before)) << where << ": answered success without doing its work";
        } else if (c.all_or_nothing) {
          EXPECT_TRUE(now == before || now == after) << where << ": left a state between before and after: " << out.text;
        }
      }
    }
  }
  std::printf("[fault injection] %zu fault points tried\n", fault_points);
  EXPECT_GT(fault_points, 0u);
}

// A rename is durable only once its directory is flushed: without that a power cut can bring
// back the old file, or lose a moved one. Every writer that renames into place flushes the
// directory it renamed into (and the one it moved out of) after the rename.
TEST(DirectoryFlush, EveryRenameIntoPlaceIsFollowedByItsDirectoryFlush) {
  Template t;
  struct Writer {
    std::string name;
    std::function<void(FixtureCopy&, const Fixture&)> run;
  };
  std::vector<Writer> writers;
  for (const CommandCase& c : writing_commands()) {
    writers.push_back({c.name, [c](FixtureCopy& copy, const Fixture& f) {
                         CallOutcome out = copy.h.call(c.name, c.args(f));
                         EXPECT_TRUE(out.resolved) << c.name << ": " << out.text;
                       }});
  }
  writers.push_back({"write_page of a page with versions", [](FixtureCopy& copy, const Fixture& f) {
                       // The second write of the page keeps the first as a version.
                       for (const char* title : {"A once", "A twice"}) {
                         auto read = copy.h.call("read_page", Json{{"id", f.page_a}});
                         Json page = read.value["page"];
                         page["title"] = title;
                         auto out = copy.h.call("write_page", Json{{"req", {{"page", page}, {"expectedEtag", read.value["etag"]}}}});
                         EXPECT_TRUE(out.resolved) << out.text;
                       }
                       EXPECT_FALSE(fs::is_empty(copy.h.data_dir / "versions"));
                     }});
  writers.push_back({"restore_page_version", [](FixtureCopy& copy, const Fixture& f) {
                       ASSERT_TRUE(copy.h.call("snapshot_page_version", Json{{"page", f.page_a_file}}).resolved);
                       auto versions = copy.h.call("list_page_versions", Json{{"id", f.page_a}});
                       ASSERT_TRUE(versions.resolved && !versions.value.empty()) << versions.text;
                       auto out = copy.h.call("restore_page_version",
                                              Json{{"id", f.page_a}, {"versionId", versions.value[0]["versionId"]}});
                       EXPECT_TRUE(out.resolved) << out.text;
                     }});
  writers.push_back({"export_single_file", [](FixtureCopy& copy, const Fixture&) {
                       // Replacing an earlier export: a new file is linked in whole, a replacement renamed.
                       const fs::path file = copy.h.temp.path() / "out" / "page.md";
                       fs::create_directories(file.parent_path());
                       testing::write_text(file, "# old\n");
                       copy.h.choose(PathChoice::SaveFile, file);
                       auto out = copy.h.call("export_single_file", Json{{"req", {{"filePath", file.string()}, {"content", "# A\n"}}}});
                       EXPECT_TRUE(out.resolved) << out.text;
                     }});
  writers.push_back({"the sync state file", [](FixtureCopy& copy, const Fixture&) {
                       EXPECT_TRUE(write_sync_state(copy.h.app, SyncStateFile{true, "/elsewhere"}).ok());
                     }});
  writers.push_back({"the window state file", [](FixtureCopy& copy, const Fixture&) {
                       EXPECT_EQ(platform::write_window_state_file(copy.h.data_dir / "window-state.json", "{}"), std::nullopt);
                     }});
  writers.push_back({"a sync copy over a taken name", [](FixtureCopy& copy, const Fixture& f) {
                       const fs::path page = copy.vault / "velmor_pages" / (f.page_a + ".json");
                       const fs::path other = copy.h.temp.path() / "other" / "velmor_pages" / (f.page_a + ".json");
                       fs::create_directories(other.parent_path());
                       testing::write_text(other, "{}");
                       EXPECT_TRUE(copy_file_atomic(page, other).ok());
                     }});
  writers.push_back({"the offline merge keeping the cloud's note as a conflict", [](FixtureCopy& copy, const Fixture& f) {
                       const fs::path cloud = copy.h.temp.path() / "cloud";
                       const fs::path note = cloud / "velmor_pages" / (f.page_a + ".json");
                       fs::create_directories(note.parent_path());
                       testing::write_text(note, "{}");
                       // Older than the local note, so the local one wins and the cloud's is kept aside.
                       fs::last_write_time(note, fs::last_write_time(copy.vault / "velmor_pages" / (f.page_a + ".json")) -
                                                     std::chrono::hours(1));
                       EXPECT_EQ(merge_relative_json_dir(copy.vault, cloud, "velmor_pages", true, 0), std::nullopt);
                       const auto names = testing::names_in(note.parent_path());
                       EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) {
                         return n.find("-conflict-") != std::string::npos;
                       })) << "the cloud's note kept aside";
                     }});
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    FixtureCopy copy(t);
    testing::RecordingFileSystem recording;
    set_file_system_for_testing(&recording);
    writer.run(copy, t.f);
    set_file_system_for_testing(nullptr);
    const auto calls = recording.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const testing::FileCall& c) { return c.op.starts_with("rename"); }))
        << "renamed nothing";
    for (const std::string& missing : testing::renames_without_directory_flush(calls)) ADD_FAILURE() << missing;
  }
}

}  // namespace
}  // namespace velmor
