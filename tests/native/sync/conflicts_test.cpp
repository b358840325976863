/*
 * Checks how conflict copies are found, reported and resolved, for notes through commands and for
 * order files through direct calls. Each test builds a vault with sync on, lets OtherMachine leave
 * files as a sync client would, runs the code, then compares both the events sent and the files on
 * disk. Two tests repeat the work with the nth file-system call failing, to show that no point of
 * failure loses data. The replaced file system is shared by the whole program, so it is put in
 * place only around the call under test and taken out before the results are read.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "order/page_order.h"
#include "shell/file_system.h"
#include "sync/recent_writes.h"
#include "sync/conflicts.h"
#include "sync/sync_state.h"
#include "sync_fixture.h"
#include "vault/page_versions.h"

namespace velmor {
namespace {

using testing::kPageA;
using testing::kPageB;
using testing::OtherMachine;
using testing::SyncHarness;
using Style = OtherMachine::CopyStyle;

// A vault in the harness's documents folder with sync switched on. Tests that need sync off
// overwrite the state file afterwards. The member `other` calls docs(), which works because the
// base class is complete before members are initialised.
struct ConflictHarness : SyncHarness {
  ConflictHarness() {
    fs::create_directories(docs() / "velmor_pages");
    fs::create_directories(docs() / ".app/trash");
    set_vault_root(docs());
    write_sync_state_file(sync_state_text({true, docs().string()}));
  }
  fs::path notes() const { return docs() / "velmor_pages"; }
  OtherMachine other{docs()};
};

TEST(Conflicts, ReportsTheCopiesSyncClientsMake) {
  const std::string upper = "0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B";
  struct Case {
    std::string name;
    bool canonical_exists;
    Json note_id;  // null: not reported as having an id; absent from `reported`: not reported
    bool reported;
  };
  // What stands before the suffix decides the id: "notes 2.json" looks like a copy but "notes" is
  // no id, so it is reported with null. An upper-case id is reported as written. The extension is
  // matched exactly, so " 2.JSON" is passed over. After "-conflict-" digits are needed, with an
  // optional counter such as "-2"; "-conflict-x" is not reported.
  const Case cases[] = {
      {std::string(kPageA) + " 2.json", true, kPageA, true},
      {std::string(kPageA) + " 2.json", false, kPageA, true},
      {std::string(kPageA) + " (conflict).json", true, kPageA, true},
      {std::string(kPageA) + ".sync-conflict-20261215-101010-ABCDEFG.json", true, kPageA, true},
      {"Notes (Conflict).json", false, nullptr, true},
      {"notes 2.json", false, nullptr, true},
      {upper + " 2.json", false, upper, true},
      {std::string(kPageA) + ".json", true, nullptr, false},
      {std::string(kPageA) + " 2.JSON", true, nullptr, false},
      // The copies the program keeps aside itself (start-up merge, turning sync on).
      {std::string(kPageA) + "-conflict-1765000000000.json", true, kPageA, true},
      {std::string(kPageA) + "-conflict-1765000000000-2.json", false, kPageA, true},
      {std::string(kPageA) + "-conflict-x.json", true, nullptr, false},
      {"notes.json", false, nullptr, false},
  };
  // Each case gets its own vault, since the scan looks at the whole folder and would report the
  // earlier cases' copies too.
  for (const Case& c : cases) {
    ConflictHarness h;
    if (c.canonical_exists) h.other.write_note(kPageA, "current");
    testing::write_text(h.notes() / c.name, "{}");
    ASSERT_TRUE(h.call("scan_icloud_conflicts").resolved) << c.name;
    auto events = h.payloads("icloud-conflict-detected");
    if (!c.reported) {
      EXPECT_TRUE(events.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.name;
    Json current = nullptr;
    // The current path needs both an id in the name and the note on disk. For "<id> 2.json"
    // without its note the event has the id and a null path.
    if (c.note_id.is_string() && c.canonical_exists) current = (h.notes() / (std::string(kPageA) + ".json")).string();
    EXPECT_EQ(events[0], Json({{"noteId", c.note_id}, {"currentPath", current}, {"conflictPath", (h.notes() / c.name).string()}}))
        << c.name;
  }
}

TEST(Conflicts, ScanDoesNothingWithSyncOff) {
  ConflictHarness h;
  h.other.conflict_copy(kPageA, "theirs", Style::Numbered);
  // Replaces the state the harness wrote. With sync off the scan still resolves; it is no error,
  // only without events.
  h.write_sync_state_file(sync_state_text({false, h.docs().string()}));
  ASSERT_TRUE(h.call("scan_icloud_conflicts").resolved);
  EXPECT_TRUE(h.payloads("icloud-conflict-detected").empty());
}

TEST(Conflicts, ResolvingKeepsEitherVersionWithoutLosingTheOther) {
  for (bool keep_other : {false, true}) {
    ConflictHarness h;
    h.other.write_note(kPageA, "mine");
    fs::path copy = h.other.conflict_copy(kPageA, "theirs", Style::Syncthing);
    auto out = h.call("resolve_icloud_conflict",
                      Json{{"noteId", kPageA}, {"conflictPath", copy.string()}, {"keepOtherVersion", keep_other}});
    ASSERT_TRUE(out.resolved) << out.value;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(testing::read_text(h.other.note(kPageA)), testing::page_json(kPageA, keep_other ? "theirs" : "mine"));
    // Versions are looked up under the data folder, not in the vault. Keeping the other version
    // overwrites "mine", which becomes the one stored version; keeping the current note overwrites
    // nothing, so the list stays empty.
    auto versions = list_page_versions_from_disk(h.data_dir, kPageA);
    ASSERT_TRUE(versions.ok());
    EXPECT_EQ(versions->size(), keep_other ? 1u : 0u) << "the replaced text is kept as a version";
  }
}

TEST(Conflicts, ResolveActsOnlyOnACopyDirectlyInTheNotesFolder) {
  ConflictHarness h;
  h.other.write_note(kPageA, "mine");
  h.other.write_note(kPageB, "other page");
  fs::create_directories(h.notes() / "sub");
  testing::write_text(h.notes() / "sub" / "x 2.json", "{}");
  testing::write_text(h.docs() / "outside 2.json", "{}");
  // Both links lie directly in the notes folder under the name of a copy. One leads out of the
  // folder and the other to the note itself, so the place has to be judged by the link's target
  // and not by its name.
  fs::create_symlink(h.docs() / "outside 2.json", h.notes() / "link 2.json");
  fs::create_symlink(h.other.note(kPageA), h.notes() / "own 2.json");
  struct Case {
    std::string note_id;
    fs::path conflict;
    const char* code;
    const char* message;
  };
  // The rows also fix the order of the checks. "x 2.json" does not exist in the notes folder, yet
  // a bad id is what gets reported, so the id comes before the path. The row with ".." leads back
  // to the note itself and must be refused like the plain path to it.
  const Case cases[] = {
      {"nope", h.notes() / "x 2.json", "InvalidId", "Invalid note id"},
      {kPageA, h.docs() / "outside 2.json", "InvalidVault", "Conflict path is outside the vault notes directory"},
      {kPageA, h.notes() / "link 2.json", "InvalidVault", "Conflict path is outside the vault notes directory"},
      {kPageA, h.notes() / "sub" / "x 2.json", "InvalidVault", "Conflict path is outside the vault notes directory"},
      {kPageA, h.other.note(kPageA), "InvalidVault", "Conflict path is outside the vault notes directory"},
      {kPageA, h.other.note(kPageB), "InvalidVault", "Conflict path is outside the vault notes directory"},
      {kPageA, h.notes() / "own 2.json", "InvalidVault", "Conflict path is outside the vault notes directory"},
      {kPageA, h.notes() / ".." / "velmor_pages" / (std::string(kPageA) + ".json"), "InvalidVault",
       "Conflict path is outside the vault notes directory"},
      {kPageA, h.notes() / "missing 2.json", "IoError", "Failed to resolve conflict path: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    // Both choices must be refused alike. The vault is shared by all rows, so damage done by any
    // refused call would show in the checks after the loop.
    for (bool keep_other : {false, true}) {
      auto out = h.call("resolve_icloud_conflict",
                        Json{{"noteId", c.note_id}, {"conflictPath", c.conflict.string()}, {"keepOtherVersion", keep_other}});
      ASSERT_TRUE(out.is_error(c.code)) << c.conflict << ": " << out.value;
      EXPECT_EQ(out.message(), c.message) << c.conflict;
    }
  }
  EXPECT_EQ(testing::read_text(h.other.note(kPageA)), testing::page_json(kPageA, "mine"));
  EXPECT_TRUE(fs::exists(h.other.note(kPageB)));
  EXPECT_TRUE(fs::exists(h.docs() / "outside 2.json"));
  EXPECT_TRUE(fs::exists(h.notes() / "sub" / "x 2.json"));
  // keepOtherVersion is left out, which has to end in a plain rejection instead of an error with a
  // code.
  EXPECT_TRUE(h.call("resolve_icloud_conflict", Json{{"noteId", kPageA}, {"conflictPath", "x"}}).is_plain_rejection());
}

TEST(OrderConflicts, TheNewestReadableCopyWins) {
  ConflictHarness h;
  h.other.write_note(kPageA, "a");
  h.other.write_note(kPageB, "b");
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  fs::path canonical = h.docs() / ".app/page-order.json";
  testing::write_text(canonical, "{\"root\": [\"" + std::string(kPageA) + "\"]}");
  // Sixty seconds back makes the copy written next clearly newer, whatever the precision of file
  // times.
  testing::set_mtime(canonical, now - std::chrono::seconds(60));
  // The copy lists kPageB and "gone". No note exists for "gone", so it is dropped; kPageA has a
  // note but is not listed, so it is added at the end: {kPageB, kPageA}.
  h.other.write_order_copy("page-order 2.json", "{\"root\": [\"" + std::string(kPageB) + "\", \"gone\"]}");
  // Written after the other copy but not JSON, so being newest is not enough to win.
  h.other.write_order_copy("page-order (conflict).json", "not json");
  // Only one copy is named in the batch, yet the other has to be gone afterwards as well, so the
  // folder is searched for the rest.
  process_conflict_batch(h.app, *h.state, h.docs(), {h.docs() / ".app/page-order 2.json"});
  EXPECT_EQ(read_page_order_from_disk(h.docs()).order.root, (IdList{kPageB, kPageA}))
      << "the newer copy, normalised against the notes";
  EXPECT_EQ(testing::names_in(h.docs() / ".app"), (std::vector<std::string>{"page-order.json", "trash"}));
  auto updates = h.payloads("icloud-sync-update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["path"], canonical.string());
  EXPECT_EQ(updates[0]["eventType"], "modified");

  // Only the canonical file: nothing to do.
  process_conflict_batch(h.app, *h.state, h.docs(), {canonical});
  EXPECT_EQ(h.payloads("icloud-sync-update").size(), 1u);
}

TEST(OrderConflicts, WithoutAReadableCopyTheOrderIsRebuiltFromTheFolders) {
  ConflictHarness h;
  h.other.write_note(kPageB, "b");
  h.other.write_note(kPageA, "a");
  testing::write_text(h.docs() / ".app/trash" / (std::string(kPageB) + ".json"), "{}");
  // The canonical page order is broken too, so no candidate for it can be read. For the trash
  // there is no canonical file at all, only a broken copy. Both orders can then come only from the
  // notes found in the folders.
  h.other.write_order_copy("page-order.json", "broken");
  h.other.write_order_copy("Page-Order 2.json", "[");
  h.other.write_order_copy("trash-order 2.json", "{");
  process_conflict_batch(h.app, *h.state, h.docs(),
                         {h.docs() / ".app/Page-Order 2.json", h.docs() / ".app/trash-order 2.json"});
  EXPECT_EQ(read_page_order_from_disk(h.docs()).order, (PageOrder{{kPageA, kPageB}, {}}));
  EXPECT_EQ(read_trash_order_from_disk(h.docs()).ids, IdList{kPageB});
  // One update for each of the two order files, not one for each copy.
  EXPECT_EQ(h.payloads("icloud-sync-update").size(), 2u);
}

TEST(Conflicts, KeepingTheOtherVersionReplacesTheNoteWholeOrNotAtAll) {
  // A copy that is no page is refused and the note stays.
  for (const char* bytes : {"", "{\"id\": \"", "[]"}) {
    ConflictHarness h;
    h.other.write_note(kPageA, "mine");
    fs::path copy = h.notes() / (std::string(kPageA) + " 2.json");
    // The three contents fail in different ways: nothing at all, JSON that breaks off, and whole
    // JSON of the wrong shape.
    testing::write_text(copy, bytes);
    auto out = h.call("resolve_icloud_conflict",
                      Json{{"noteId", kPageA}, {"conflictPath", copy.string()}, {"keepOtherVersion", true}});
    EXPECT_TRUE(out.is_error("SerdeError")) << bytes << ": " << out.value;
    EXPECT_EQ(testing::read_text(h.other.note(kPageA)), testing::page_json(kPageA, "mine")) << bytes;
    EXPECT_TRUE(fs::exists(copy)) << bytes;
  }
  // The write is the program's own: the watcher does not report it back.
  {
    ConflictHarness h;
    h.other.write_note(kPageA, "mine");
    fs::path copy = h.other.conflict_copy(kPageA, "theirs", Style::Numbered);
    ASSERT_TRUE(h.call("resolve_icloud_conflict",
                       Json{{"noteId", kPageA}, {"conflictPath", copy.string()}, {"keepOtherVersion", true}})
                    .resolved);
    // This is the record the watcher consults to recognise its own writes, so resolving has to
    // enter the note there.
    EXPECT_TRUE(is_recent_local_write(h.state->recent_vault_writes, h.other.note(kPageA), std::chrono::steady_clock::now()));
  }
  // Every file-system call of the command failing in turn (a full disk, an I/O error): the note
  // is the old one or the new one, whole, and no temporary file stays.
  std::size_t calls = 0;
  {
    ConflictHarness h;
    h.other.write_note(kPageA, "mine");
    fs::path copy = h.other.conflict_copy(kPageA, "theirs", Style::Numbered);
    // Never armed, so it fails nothing and only counts. The count tells the loop below how many
    // places there are to fail.
    FaultyFileSystem counting;
    set_file_system_for_testing(&counting);
    auto out = h.call("resolve_icloud_conflict",
                      Json{{"noteId", kPageA}, {"conflictPath", copy.string()}, {"keepOtherVersion", true}});
    // Taken out before the assertion: a failed ASSERT leaves the function, and the program would
    // keep a pointer to a destroyed local.
    set_file_system_for_testing(nullptr);
    ASSERT_TRUE(out.resolved) << out.value;
    calls = counting.calls();
  }
  int fired = 0;
  // Calls are numbered from 1. Each run starts from a fresh vault with the same files, so the nth
  // call falls in the same sequence that was counted.
  for (std::size_t nth = 1; nth <= calls; ++nth) {
    for (auto mode : {FaultyFileSystem::Mode::Fail, FaultyFileSystem::Mode::WriteShortThenFail}) {
      ConflictHarness h;
      h.other.write_note(kPageA, "mine");
      fs::path copy = h.other.conflict_copy(kPageA, "theirs", Style::Numbered);
      FaultyFileSystem faulty;
      // Odd calls fail with a full disk and even ones with an I/O error, so both codes are met
      // without doubling the runs.
      faulty.arm(nth, nth % 2 ? ENOSPC : EIO, mode);
      set_file_system_for_testing(&faulty);
      auto out = h.call("resolve_icloud_conflict",
                        Json{{"noteId", kPageA}, {"conflictPath", copy.string()}, {"keepOtherVersion", true}});
      set_file_system_for_testing(nullptr);
      // Without a failure the run shows nothing new, so it is left out of the count.
      if (!faulty.fired()) continue;
      ++fired;
      const std::string where = "call " + std::to_string(nth) + " (" + faulty.fired_operation() + ")";
      const std::string note = testing::read_text(h.other.note(kPageA));
      // Success promises the new text. After an error either text will do, since the failing call
      // may come after the note was already replaced; a mixture or a cut text never will.
      if (out.resolved)
        EXPECT_EQ(note, testing::page_json(kPageA, "theirs")) << where;
      else
        EXPECT_TRUE(note == testing::page_json(kPageA, "mine") || note == testing::page_json(kPageA, "theirs"))
            << where << ": " << note;
      for (const auto& name : testing::names_in(h.notes())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << where;
    }
  }
  // Without this the loops would pass even if no failure had ever been triggered.
  EXPECT_GT(fired, 0);
}

TEST(OrderConflicts, CopiesStayWhenTheWinnerCannotBeWritten) {
  auto arrange = [](ConflictHarness& h) {
    h.other.write_note(kPageA, "a");
    h.other.write_order_copy("page-order.json", "{\"root\": []}");
    h.other.write_order_copy("page-order 2.json", "{\"root\": [\"" + std::string(kPageA) + "\"]}");
    // 1000 seconds after the epoch is far older than the copy just written, so "page-order 2.json"
    // is the winner in every run.
    testing::set_mtime(h.docs() / ".app/page-order.json", std::chrono::seconds(1000));
  };
  int failed_writes = 0;
  // No counting run here: the loop stops at the first number that no longer fires, which lies
  // beyond the last call. 40 is only an upper bound.
  for (std::size_t nth = 1; nth < 40; ++nth) {
    ConflictHarness h;
    arrange(h);
    FaultyFileSystem faulty;
    faulty.arm(nth, ENOSPC);
    set_file_system_for_testing(&faulty);
    resolve_active_order_file_conflicts_with_writes(h.app, *h.state, h.docs());
    set_file_system_for_testing(nullptr);
    if (!faulty.fired()) break;
    const std::string op = faulty.fired_operation();
    // A failed read can change which files count as readable, and with that the winner, so only
    // the steps of a write are looked at.
    if (op != "open" && op != "write" && op != "sync" && op != "rename") continue;  // a read failed, not the write
    // The failure came after the winner was in place, so the copy is no longer needed and may be
    // gone.
    if (read_page_order_from_disk(h.docs()).order.root == IdList{kPageA}) continue;  // the winner is on disk
    ++failed_writes;
    // With the write failed, this copy is the only file that holds the winning order.
    EXPECT_TRUE(fs::exists(h.docs() / ".app/page-order 2.json")) << "call " << nth << " (" << faulty.fired_operation() << ")";
  }
  EXPECT_GT(failed_writes, 0);
}

}  // namespace
}  // namespace velmor
