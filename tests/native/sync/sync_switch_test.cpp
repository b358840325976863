#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "order/integrity_scan.h"
#include "order/page_order.h"
#include "order/trash_paths.h"
#include "sync/offline_mark.h"
#include "sync/sync_state.h"
#include "sync/sync_switch.h"
#include "sync/vault_files.h"
#include "assets/clipboard_exchange.h"
#include "vault/page_versions.h"
#include "assets/image_fixtures.h"
#include "shell/chosen_paths.h"
#include "vault/atomic_write.h"
#include "sync_fixture.h"

namespace velmor {
namespace {

using testing::kPageA;
using testing::kPageB;
using testing::kPageC;
using testing::SyncHarness;

struct SwitchHarness : SyncHarness {
  using SyncHarness::SyncHarness;
  SwitchHarness() {
    (void)ensure_vault_layout(local_vault());
    set_vault_root(local_vault());
  }
  void local_note(const std::string& id, const std::string& title, const char* dir = "velmor_pages") {
    fs::create_directories(local_vault() / dir);
    testing::write_text(local_vault() / dir / (id + ".json"), testing::page_json(id, title));
  }
};

TEST(SyncSwitch, EnablingCopiesTheVaultAndSwitchesToIt) {
  SwitchHarness h;
  h.local_note(kPageA, "one");
  testing::write_text(h.local_vault() / ".app/page-order.json", "{\n  \"root\": [\"" + std::string(kPageA) + "\"]\n}");
  testing::OtherMachine cloud(h.docs());
  cloud.write_note(kPageB, "only in the cloud");
  fs::create_directories(h.docs() / ".app/versions/x");

  const auto before_enabling = static_cast<std::int64_t>(sync_now_unix_millis());
  ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  EXPECT_EQ(h.phases(), (std::vector<std::string>{"preparing", "preparing", "copying", "copying", "switching", "done"}));
  auto done = h.payloads("icloud-sync-progress").back();
  EXPECT_EQ(done, Json({{"phase", "done"}, {"current", 2}, {"total", 2}, {"noteCount", 1}}));
  EXPECT_EQ(*h.state->vault_root.lock(), h.docs());
  EXPECT_EQ(h.state->vault_generation->load(), 1u);
  auto recorded = *read_sync_state(h.app);
  EXPECT_EQ(recorded, (SyncStateFile{true, h.docs().string(), recorded.switched_at_ms}));
  ASSERT_TRUE(recorded.switched_at_ms);
  EXPECT_GE(*recorded.switched_at_ms, before_enabling) << "the moment sync was turned on";
  EXPECT_LE(*recorded.switched_at_ms, static_cast<std::int64_t>(sync_now_unix_millis()));
  EXPECT_EQ(running_icloud_watcher_root(), h.docs());
  EXPECT_EQ(testing::read_text(cloud.note(kPageA)), testing::page_json(kPageA, "one"));
  EXPECT_TRUE(fs::exists(cloud.note(kPageB))) << "cloud files without a local counterpart stay";
  EXPECT_FALSE(fs::exists(h.docs() / ".app/versions"));
  EXPECT_EQ(read_page_order_from_disk(h.docs()).order.root, (IdList{kPageA, kPageB}));
  EXPECT_FALSE(h.state->sync_in_progress->load());
  auto status = h.call("get_icloud_sync_status").value;
  EXPECT_EQ(status, Json({{"enabled", true}, {"icloudPath", h.docs().string()}, {"available", true}, {"usingLocalFallback", false}}));
  auto op = h.call("get_icloud_sync_operation_status").value;
  EXPECT_EQ(op["busy"], false);
  EXPECT_EQ(op["phase"], "done");

  // And back: the cloud vault is copied over the local one, which becomes the root again.
  cloud.write_note(kPageA, "edited elsewhere");
  ASSERT_TRUE(h.switch_and_wait("disable_icloud_sync").resolved);
  EXPECT_EQ(h.phases().back(), "done");
  EXPECT_EQ(*h.state->vault_root.lock(), h.local_vault());
  EXPECT_EQ(h.state->vault_generation->load(), 2u);
  recorded = *read_sync_state(h.app);
  EXPECT_EQ(recorded, (SyncStateFile{false, h.docs().string(), recorded.switched_at_ms}));
  EXPECT_TRUE(recorded.switched_at_ms);
  EXPECT_EQ(running_icloud_watcher_root(), std::nullopt);
  EXPECT_EQ(testing::read_text(h.local_vault() / "velmor_pages" / (std::string(kPageA) + ".json")),
            testing::page_json(kPageA, "edited elsewhere"));
  EXPECT_TRUE(fs::exists(h.local_vault() / "velmor_pages" / (std::string(kPageB) + ".json")));
  EXPECT_TRUE(fs::exists(cloud.note(kPageA))) << "the source is never emptied";
}

TEST(SyncSwitch, NotesOfAnOlderPagesFolderReachTheCloudVault) {
  SwitchHarness h;
  fs::remove_all(h.local_vault() / "velmor_pages");
  h.local_note(kPageA, "old layout", "pages");
  h.set_vault_root(h.local_vault());
  ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  EXPECT_EQ(h.phases().back(), "done");
  EXPECT_EQ(testing::read_text(h.docs() / "velmor_pages" / (std::string(kPageA) + ".json")),
            testing::page_json(kPageA, "old layout"));
  EXPECT_EQ(h.payloads("icloud-sync-progress").back()["noteCount"], 1);
}

TEST(SyncSwitch, ReportsFailuresThroughTheProgressEvent) {
  struct Case {
    const char* name;
    const char* command;
    std::function<void(SwitchHarness&)> arrange;
    std::string error;
    std::vector<std::string> phases;
  };
  const std::string cannot_disable =
      "Cannot disable iCloud sync: iCloud is not available. Your notes are stored in iCloud and need to be copied "
      "back to local storage first. Please sign into iCloud and try again.";
  const Case cases[] = {
      {"enable, not signed in", "enable_icloud_sync", [](SwitchHarness& h) { h.container->set(std::nullopt); },
       "iCloud is not signed in", {"preparing", "error"}},
      {"enable, unusable container", "enable_icloud_sync",
       [](SwitchHarness& h) { testing::write_text(h.docs(), ""); },
       "iCloud container not found \xE2\x80\x94 check your Apple Developer provisioning", {"preparing", "error"}},
      {"disable, no path and no container", "disable_icloud_sync", [](SwitchHarness& h) { h.container->set(std::nullopt); },
       cannot_disable, {"preparing", "error"}},
      {"disable, stored path gone", "disable_icloud_sync",
       [](SwitchHarness& h) { h.write_sync_state_file(sync_state_text({true, (h.temp.path() / "gone").string()})); },
       cannot_disable, {"preparing", "error"}},
  };
  for (const Case& c : cases) {
    SwitchHarness h;
    c.arrange(h);
    ASSERT_TRUE(h.switch_and_wait(c.command).resolved) << c.name;
    EXPECT_EQ(h.phases(), c.phases) << c.name;
    EXPECT_EQ(h.payloads("icloud-sync-progress").back(),
              Json({{"phase", "error"}, {"current", 0}, {"total", 0}, {"noteCount", 0}, {"error", c.error}}))
        << c.name;
    EXPECT_EQ(*h.state->vault_root.lock(), h.local_vault()) << c.name;
    EXPECT_FALSE(h.state->sync_in_progress->load()) << c.name;
  }
}

TEST(SyncSwitch, OneSwitchAtATime) {
  SwitchHarness h;
  h.state->sync_in_progress->store(true);
  for (const char* command : {"enable_icloud_sync", "disable_icloud_sync"}) {
    auto out = h.call(command);
    ASSERT_TRUE(out.is_error("SyncInProgress")) << command;
    EXPECT_EQ(out.message(), "A sync operation is already in progress");
  }
  EXPECT_EQ(h.call("get_icloud_sync_operation_status").value, Json({{"busy", true}}));
}

TEST(SyncSwitch, AnEmptyVaultCopiesNothingButStillSwitches) {
  SwitchHarness h;
  testing::write_text(h.local_vault() / ".app/trash" / (std::string(kPageB) + ".json"), "{}");
  ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  auto events = h.payloads("icloud-sync-progress");
  std::vector<std::string> phases = h.phases();
  EXPECT_EQ(phases, (std::vector<std::string>{"preparing", "preparing", "switching", "done"}));
  EXPECT_EQ(events.back(), Json({{"phase", "done"}, {"current", 0}, {"total", 1}, {"noteCount", 0}}));
  EXPECT_FALSE(fs::exists(h.docs() / ".app/trash" / (std::string(kPageB) + ".json")));
}

// The host seen by a switch run on the test's thread, with a hook on each event it sends.
struct HookedApp : testing::FakeAppHandle {
  using FakeAppHandle::FakeAppHandle;
  void emit_all(std::string_view event, const OrderedJson& payload) override {
    FakeAppHandle::emit_all(event, payload);
    if (hook) hook(std::string(event), testing::plain_json(payload));
  }
  std::function<void(const std::string&, const Json&)> hook;
};

Json save_title(SwitchHarness& h, const std::string& id, const std::string& title) {
  auto read = h.call("read_page", Json{{"id", id}});
  EXPECT_TRUE(read.resolved) << read.text;
  Json page = read.value["page"];
  page["title"] = title;
  return h.call("write_page", Json{{"req", {{"page", page}, {"expectedEtag", read.value["etag"]}}}}).value;
}

std::string stored_title(const fs::path& root, const std::string& id) {
  return read_page_file(testing::read_text(root / "velmor_pages" / (id + ".json"))).title;
}

TEST(SyncSwitch, SavesAnsweredDuringASwitchAreInTheVaultSwitchedTo) {
  // While the first pass copies (writes go on in the vault being left, and the last pass copies
  // them again), and at the last step (writes wait, then land in the new vault).
  for (const char* phase : {"copying", "switching"}) {
    for (bool enabling : {true, false}) {
      SwitchHarness h;
      h.local_note(kPageA, "before");
      h.local_note(kPageB, "other");
      if (!enabling) {
        ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
      }
      const fs::path to = enabling ? h.docs() : h.local_vault();
      HookedApp app(h.data_dir);
      std::thread writer;
      bool saved = false;
      app.hook = [&](const std::string& event, const Json& payload) {
        if (event != "icloud-sync-progress" || payload["phase"] != phase || saved) return;
        // After the last file of the first pass: the note has been copied already.
        if (payload["phase"] == "copying" && payload["current"] != payload["total"]) return;
        saved = true;
        // A second thread, as the interface's save would come: at the last step it waits.
        writer = std::thread([&] { save_title(h, kPageA, std::string("saved while ") + phase); });
        if (std::string(phase) == "copying") writer.join();
      };
      if (enabling)
        run_enable_icloud_sync(app, *h.state);
      else
        run_disable_icloud_sync(app, *h.state);
      if (writer.joinable()) writer.join();
      // Nothing the switch started may outlive this host.
      h.threads.join_all();
      stop_icloud_watcher();
      const std::string where = std::string(phase) + (enabling ? ", enabling" : ", disabling");
      ASSERT_TRUE(saved) << where;
      EXPECT_EQ(*h.state->vault_root.lock(), to) << where;
      EXPECT_EQ(stored_title(to, kPageA), std::string("saved while ") + phase) << where;
      EXPECT_EQ(stored_title(to, kPageB), "other") << where;
    }
  }
}

// Writers' temporary files are not the vault's: a switch copies none (a killed save's would
// otherwise travel between the vaults at every switch), and a file that goes between the
// listing and its copy (renamed into place, trashed, swept) is no failure.
TEST(SyncSwitch, CopiesNoTemporaryFileAndTakesFilesGoneMeanwhileInItsStride) {
  for (bool enabling : {true, false}) {
    SwitchHarness h;
    for (const char* id : {kPageA, kPageB, kPageC}) h.local_note(id, "note");
    if (!enabling) {
      ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
    }
    const fs::path from = enabling ? h.local_vault() : h.docs();
    const fs::path to = enabling ? h.docs() : h.local_vault();
    const std::string save_temp = std::string(kPageA) + ".json.tmp-1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    const std::string blob_temp = "import.tmp-6c9e1f2a-0b6d-4f7e-9a51-3d2c8e7b4a10";
    testing::write_text(from / "velmor_pages" / save_temp, "{\"half a page");
    fs::create_directories(from / ".app/assets/blobs");
    testing::write_text(from / ".app/assets/blobs" / blob_temp, "half an image");
    HookedApp app(h.data_dir);
    bool removed = false;
    app.hook = [&](const std::string& event, const Json& payload) {
      if (event != "icloud-sync-progress" || payload["phase"] != "copying" || removed) return;
      removed = true;
      // After the first file: the notes still to be copied go, as a trash or a sync client would take them.
      for (const char* id : {kPageA, kPageB, kPageC}) fs::remove(from / "velmor_pages" / (std::string(id) + ".json"));
    };
    if (enabling)
      run_enable_icloud_sync(app, *h.state);
    else
      run_disable_icloud_sync(app, *h.state);
    h.threads.join_all();
    stop_icloud_watcher();
    const std::string where = enabling ? "enabling" : "disabling";
    ASSERT_TRUE(removed) << where;
    std::vector<std::string> phases;
    for (const auto& e : app.events())
      if (e.event == "icloud-sync-progress") phases.push_back(e.payload["phase"]);
    EXPECT_EQ(phases.back(), "done") << where << ": " << app.events().back().payload.dump();
    EXPECT_EQ(*h.state->vault_root.lock(), to) << where;
    EXPECT_FALSE(fs::exists(to / "velmor_pages" / save_temp)) << where;
    EXPECT_FALSE(fs::exists(to / ".app/assets/blobs" / blob_temp)) << where;
  }
}

// Saves and image imports run without pause while sync is turned on and off: every switch
// succeeds, and no temporary file reaches the other vault.
TEST(SyncSwitch, SwitchesBesideSavesAndImportsSucceed) {
  SwitchHarness h;
  for (const char* id : {kPageA, kPageB, kPageC}) h.local_note(id, "note");
  std::atomic<bool> stop{false};
  std::thread saver([&] {
    for (int i = 0; !stop.load(); ++i) (void)save_title(h, i % 2 ? kPageA : kPageB, "title " + std::to_string(i));
  });
  std::vector<Json> images;
  for (int w = 1; w <= 24; ++w) {
    Json bytes = Json::array();
    for (unsigned char c : testing::make_png({w, 3})) bytes.push_back(c);
    images.push_back(std::move(bytes));
  }
  std::thread importer([&] {
    for (int i = 0; !stop.load(); ++i) (void)h.call("write_image_bytes", Json{{"bytes", images[i % images.size()]}, {"mime", "image/png"}});
  });
  std::vector<std::string> failures;
  for (int round = 0; round < 6; ++round) {
    const char* command = round % 2 == 0 ? "enable_icloud_sync" : "disable_icloud_sync";
    ASSERT_TRUE(h.switch_and_wait(command).resolved);
    if (h.phases().back() != "done") failures.push_back(std::string(command) + ": " + h.payloads("icloud-sync-progress").back().dump());
  }
  stop = true;
  saver.join();
  importer.join();
  for (const auto& f : failures) ADD_FAILURE() << f;
  for (const fs::path& root : {h.docs(), h.local_vault()})
    for (const auto& entry : fs::recursive_directory_iterator(root))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Moves to and from the trash, order writes, a paste's image and a copy of another vault are
// vault writes too: at the last step of a switch they wait, then land in the vault switched to,
// not in the one just left.
TEST(SyncSwitch, VaultWritesAtTheLastStepLandInTheVaultSwitchedTo) {
  struct Case {
    const char* name;
    std::function<Json()> args;
    std::function<void(const fs::path& to)> expect;
    // Sets up what the write needs, before the switch starts.
    std::function<void(SwitchHarness& h)> prepare = nullptr;
  };
  const std::string pasted = testing::make_png({6, 5});
  const std::string migrated_id = "8d3f0a52-6c1e-4b7a-9f20-3e5d7c9b1a40";
  fs::path migrate_source;
  const std::vector<Case> cases = {
      {"trash_page", [] { return Json{{"id", kPageA}}; },
       [](const fs::path& to) {
         EXPECT_FALSE(fs::exists(*page_path(to, kPageA)));
         EXPECT_TRUE(fs::exists(*trash_page_path(to, kPageA)));
       }},
      {"restore_page", [] { return Json{{"id", kPageB}}; },
       [](const fs::path& to) { EXPECT_TRUE(fs::exists(*page_path(to, kPageB))); }},
      {"write_page_order", [] { return Json{{"order", {{"root", {kPageC, kPageA}}, {"folders", Json::object()}}}}; },
       [](const fs::path& to) {
         EXPECT_EQ(read_page_order_from_disk(to).order.root, (IdList{kPageC, kPageA}));
       }},
      {"create_folder", [] { return Json{{"name", "Made while switching"}}; },
       [](const fs::path& to) { EXPECT_EQ(testing::names_in(folders_dir(to)).size(), 1u); }},
      // A paste's image, stored in the background once the clipboard answered.
      {"import_image_from_clipboard", [] { return Json::object(); },
       [&](const fs::path& to) { EXPECT_TRUE(fs::exists(to / ".app/assets/blobs" / (etag_for_bytes(pasted) + ".png"))); },
       [&](SwitchHarness& h) { h.app.fake_clipboard.offer({{kClipboardPngType, pasted}}); }},
      // The notes of another vault folder, copied in.
      {"migrate_vault", [&] { return Json{{"path", migrate_source.string()}}; },
       [&](const fs::path& to) { EXPECT_TRUE(fs::exists(*page_path(to, migrated_id))); },
       [&](SwitchHarness& h) {
         migrate_source = h.temp.path() / "other";
         ASSERT_TRUE(ensure_vault_layout(migrate_source).ok());
         testing::write_text(migrate_source / "velmor_pages" / (migrated_id + ".json"), testing::page_json(migrated_id, "from elsewhere"));
         h.choose(PathChoice::Folder, migrate_source);
       }},
  };
  for (const auto& c : cases) {
    SwitchHarness h;
    h.local_note(kPageA, "a");
    h.local_note(kPageB, "b");
    h.local_note(kPageC, "c");
    ASSERT_TRUE(h.call("write_page_order", Json{{"order", {{"root", {kPageA, kPageC}}, {"folders", Json::object()}}}}).resolved);
    ASSERT_TRUE(h.call("trash_page", Json{{"id", kPageB}}).resolved) << c.name;
    if (c.prepare) c.prepare(h);
    HookedApp app(h.data_dir);
    std::thread writer;
    std::atomic<bool> answered = false;
    app.hook = [&](const std::string& event, const Json& payload) {
      if (event != "icloud-sync-progress" || payload["phase"] != "switching" || writer.joinable()) return;
      writer = std::thread([&] {
        EXPECT_TRUE(h.call(c.name, c.args()).resolved) << c.name;
        wait_for_clipboard_imports();
        answered = true;
      });
      // Gives a write that does not wait the time to land where it should not.
      (void)testing::waitable_until([&] { return answered.load(); }, std::chrono::milliseconds(300));
    };
    run_enable_icloud_sync(app, *h.state);
    writer.join();
    h.threads.join_all();
    stop_icloud_watcher();
    ASSERT_EQ(*h.state->vault_root.lock(), h.docs()) << c.name;
    SCOPED_TRACE(c.name);
    c.expect(h.docs());
  }
}

// A collection of unused images beside a switch: run while the first pass copies, it would
// move images that the last pass then deletes from the synced vault, where another machine's
// pages may name them; waiting for the last step, it would then run in the synced vault as if
// sync were off. Either way the synced vault keeps the image.
TEST(SyncSwitch, ACollectionBesideASwitchLeavesTheImageStoreWhole) {
  for (const char* phase : {"copying", "switching"}) {
    SwitchHarness h;
    h.local_note(kPageA, "names no image");
    const std::string id(64, 'a');
    const std::vector<std::string> files = {"blobs/" + id + ".png", "meta/" + id + ".json"};
    for (const std::string& rel : files) {
      const fs::path path = h.local_vault() / ".app/assets" / rel;
      fs::create_directories(path.parent_path());
      testing::write_text(path, rel);
      testing::set_mtime(path, std::chrono::seconds(1'600'000'000));
    }
    HookedApp app(h.data_dir);
    std::thread collector;
    std::atomic<bool> answered = false;
    app.hook = [&](const std::string& event, const Json& payload) {
      if (event != "icloud-sync-progress" || payload["phase"] != phase || collector.joinable()) return;
      if (payload["phase"] == "copying" && payload["current"] != payload["total"]) return;
      collector = std::thread([&] {
        auto out = h.call("gc_assets", Json{{"graceDays", 0}});
        EXPECT_TRUE(out.resolved) << out.text;
        answered = true;
      });
      // A run that does not wait ends here; one that waits for the last step cannot.
      (void)testing::waitable_until([&] { return answered.load(); }, std::chrono::milliseconds(300));
    };
    run_enable_icloud_sync(app, *h.state);
    ASSERT_TRUE(collector.joinable()) << phase;
    collector.join();
    h.threads.join_all();
    stop_icloud_watcher();
    ASSERT_EQ(*h.state->vault_root.lock(), h.docs()) << phase;
    for (const std::string& rel : files) EXPECT_TRUE(fs::exists(h.docs() / ".app/assets" / rel)) << phase << ": " << rel;
  }
}

TEST(SyncSwitch, CarriesTheWholeImageStore) {
  SwitchHarness h;
  h.local_note(kPageA, "with an image");
  const fs::path assets = h.local_vault() / ".app/assets";
  const char* files[] = {"blobs/abc.png", "meta/abc.json", "derived/editor/abc.jpg"};
  for (const char* rel : files) {
    fs::create_directories((assets / rel).parent_path());
    testing::write_text(assets / rel, rel);
  }
  ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  ASSERT_EQ(h.phases().back(), "done");
  for (const char* rel : files) EXPECT_EQ(testing::read_text(h.docs() / ".app/assets" / rel), rel) << rel;
  fs::remove_all(h.local_vault() / ".app/assets");
  ASSERT_TRUE(h.switch_and_wait("disable_icloud_sync").resolved);
  for (const char* rel : files) EXPECT_EQ(testing::read_text(assets / rel), rel) << "back: " << rel;
}

TEST(SyncSwitch, ANewerCloudNoteIsKeptAsAReportedConflictCopy) {
  SwitchHarness h;
  h.local_note(kPageA, "local");
  h.local_note(kPageB, "local b");
  testing::OtherMachine cloud(h.docs());
  cloud.write_note(kPageA, "newer in the cloud");
  cloud.write_note(kPageB, "older in the cloud");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  testing::set_mtime(h.local_vault() / "velmor_pages" / (std::string(kPageA) + ".json"), now - std::chrono::seconds(100));
  testing::set_mtime(cloud.note(kPageA), now - std::chrono::seconds(10));
  testing::set_mtime(cloud.note(kPageB), now - std::chrono::seconds(1000));
  ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  EXPECT_EQ(stored_title(h.docs(), kPageA), "local");
  EXPECT_EQ(stored_title(h.docs(), kPageB), "local b");
  std::vector<std::string> copies;
  for (const auto& name : testing::names_in(h.docs() / "velmor_pages"))
    if (!is_standard_note_filename(name)) copies.push_back(name);
  ASSERT_EQ(copies.size(), 1u) << "only the newer cloud note is kept";
  EXPECT_TRUE(copies[0].starts_with(std::string(kPageA) + "-conflict-")) << copies[0];
  EXPECT_EQ(read_page_file(testing::read_text(h.docs() / "velmor_pages" / copies[0])).title, "newer in the cloud");
  ASSERT_TRUE(h.call("scan_icloud_conflicts").resolved);
  auto reported = h.payloads("icloud-conflict-detected");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0]["noteId"], kPageA);
}

TEST(SyncSwitch, TurningSyncOffMergesNotesEditedOfflineFirst) {
  SwitchHarness h;
  h.local_note(kPageA, "first");
  ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  // A start fell back to the local vault and the note was edited there.
  record_offline_fallback_mark(h.data_dir, static_cast<std::int64_t>(sync_now_unix_millis()) - 5000);
  h.set_vault_root(h.local_vault());
  h.local_note(kPageA, "edited offline");
  h.local_note(kPageB, "new offline");
  ASSERT_TRUE(h.switch_and_wait("disable_icloud_sync").resolved);
  ASSERT_EQ(h.phases().back(), "done") << h.payloads("icloud-sync-progress").back();
  EXPECT_EQ(stored_title(h.local_vault(), kPageA), "edited offline");
  EXPECT_EQ(stored_title(h.local_vault(), kPageB), "new offline");
  EXPECT_EQ(stored_title(h.docs(), kPageA), "edited offline");
  EXPECT_FALSE(read_offline_fallback_mark(h.data_dir));
}

// The copy back of turning sync off removes no local file: a page trashed in the cloud vault
// while sync was on came back among the local notes beside its trashed copy (and one restored
// there stayed in the local trash), and the integrity scan reported it. The cloud vault's side
// wins over a local copy from before sync was turned on; a local copy changed since stays, and
// the losing file is kept as a version either way.
TEST(SyncSwitch, TurningSyncOffLeavesEachPageInOnePlace) {
  enum class Where { Active, Trashed };
  struct Case {
    const char* name;
    bool trashed_before;  // trashed in the local vault before sync was turned on
    std::function<void(SwitchHarness&)> with_sync_on;
    std::function<void(SwitchHarness&)> before_turning_off;
    Where stays;
    const char* title;  // of the copy that stays
    const char* kept;   // the title of the version kept of the losing copy
  };
  const auto cloud_edit_then = [](const char* command) {
    return [command](SwitchHarness& h) {
      testing::OtherMachine(h.docs()).write_note(kPageA, "edited with sync on");
      ASSERT_TRUE(h.call(command, Json{{"id", kPageA}}).resolved) << command;
    };
  };
  // Dated a whole second after now, so after the moment sync was turned on whatever the clocks.
  const auto write_local_copy_later = [](SwitchHarness& h, const char* title) {
    const fs::path local = h.local_vault() / "velmor_pages" / (std::string(kPageA) + ".json");
    testing::write_text(local, testing::page_json(kPageA, title));
    testing::set_mtime(local, std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch()) + std::chrono::seconds(1));
  };
  const auto edit_local_copy_later = [&](SwitchHarness& h) { write_local_copy_later(h, "edited after"); };
  const auto offline_edit = [&](SwitchHarness& h) {
    // A start fell back to the local vault, which still listed the page, and it was edited there.
    record_offline_fallback_mark(h.data_dir, static_cast<std::int64_t>(sync_now_unix_millis()) - 5000);
    h.set_vault_root(h.local_vault());
    write_local_copy_later(h, "edited offline");
  };
  const auto state_file_from_before = [](SwitchHarness& h) {
    h.write_sync_state_file(sync_state_text({true, h.docs().string()}));
  };
  const auto nothing = [](SwitchHarness&) {};
  const Case cases[] = {
      {"trashed with sync on", false, cloud_edit_then("trash_page"), nothing, Where::Trashed, "edited with sync on",
       "before"},
      {"trashed with sync on, a state file without the moment", false, cloud_edit_then("trash_page"),
       state_file_from_before, Where::Trashed, "edited with sync on", "before"},
      {"trashed with sync on, the local copy changed since", false, cloud_edit_then("trash_page"),
       edit_local_copy_later, Where::Active, "edited after", "edited with sync on"},
      {"trashed with sync on, the local copy changed since, a state file without the moment", false,
       cloud_edit_then("trash_page"),
       [&](SwitchHarness& h) {
         state_file_from_before(h);
         edit_local_copy_later(h);
       },
       Where::Active, "edited after", "edited with sync on"},
      {"trashed with sync on, edited offline", false, cloud_edit_then("trash_page"), offline_edit, Where::Active,
       "edited offline", "edited with sync on"},
      {"restored with sync on", true,
       [](SwitchHarness& h) {
         ASSERT_TRUE(h.call("restore_page", Json{{"id", kPageA}}).resolved);
         testing::OtherMachine(h.docs()).write_note(kPageA, "edited with sync on");
       },
       nothing, Where::Active, "edited with sync on", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchHarness h;
    h.local_note(kPageA, "before");
    h.local_note(kPageB, "untouched");
    const auto long_ago = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()) - std::chrono::hours(24);
    for (const char* id : {kPageA, kPageB})
      testing::set_mtime(h.local_vault() / "velmor_pages" / (std::string(id) + ".json"), long_ago);
    if (c.trashed_before) ASSERT_TRUE(h.call("trash_page", Json{{"id", kPageA}}).resolved);
    ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
    ASSERT_EQ(h.phases().back(), "done");
    c.with_sync_on(h);
    c.before_turning_off(h);

    ASSERT_TRUE(h.switch_and_wait("disable_icloud_sync").resolved);
    ASSERT_EQ(h.phases().back(), "done") << h.payloads("icloud-sync-progress").back();
    const fs::path local = h.local_vault();
    const fs::path active = *page_path(local, kPageA);
    const fs::path trashed = *trash_page_path(local, kPageA);
    EXPECT_EQ(fs::exists(active), c.stays == Where::Active);
    EXPECT_EQ(fs::exists(trashed), c.stays == Where::Trashed);
    EXPECT_EQ(read_page_file(testing::read_text(c.stays == Where::Active ? active : trashed)).title, c.title);
    const IdList listed = read_page_order_from_disk(local).order.root;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), kPageA), c.stays == Where::Active ? 1 : 0);
    EXPECT_EQ(read_simple_order_from_disk(trash_page_order_path(local)).ids,
              c.stays == Where::Trashed ? IdList{kPageA} : IdList{});
    auto issues = scan_vault_integrity(local);
    ASSERT_TRUE(issues.ok());
    for (const auto& issue : *issues) ADD_FAILURE() << issue.kind << " " << issue.path << ": " << issue.message;
    EXPECT_EQ(stored_title(local, kPageB), "untouched");

    auto versions = list_page_versions_from_disk(h.data_dir, kPageA);
    ASSERT_TRUE(versions.ok());
    const fs::path versions_dir = *page_versions_dir_for_page(h.data_dir, kPageA);
    std::vector<std::string> kept;
    for (const auto& v : *versions) kept.push_back(read_page_file(testing::read_text(versions_dir / v.version_id)).title);
    EXPECT_NE(std::find(kept.begin(), kept.end(), c.kept), kept.end()) << "the losing copy is kept as a version";
  }
}

// The file may say sync is on already, with the cloud vault ahead of this one: turning sync on
// would copy this vault over it.
TEST(SyncSwitch, TurningSyncOnWaitsForASyncStateThatReads) {
  SwitchHarness h;
  h.local_note(kPageA, "stale here");
  testing::OtherMachine cloud(h.docs());
  cloud.write_note(kPageA, "newer in the cloud");
  h.write_sync_state_file(sync_state_text({true, h.docs().string()}));
  {
    testing::FailingFile failing(h.data_dir / "sync_state.json", "read", EIO);
    testing::ScopedFileSystem seam(failing);
    ASSERT_TRUE(h.switch_and_wait("enable_icloud_sync").resolved);
  }
  EXPECT_EQ(h.phases(), (std::vector<std::string>{"preparing", "error"}));
  EXPECT_EQ(h.payloads("icloud-sync-progress").back()["error"],
            "Failed to read iCloud sync state: Input/output error (os error 5)");
  EXPECT_EQ(stored_title(h.docs(), kPageA), "newer in the cloud");
  EXPECT_EQ(testing::names_in(h.docs() / "velmor_pages"), std::vector<std::string>{std::string(kPageA) + ".json"});
  EXPECT_EQ(*h.state->vault_root.lock(), h.local_vault());
}

}  // namespace
}  // namespace velmor
