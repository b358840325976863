/*
 * Drives page saves and reads through the command interface against a temporary vault, and checks
 * both the answer and what is left on disk. A save carries the tag of the bytes the caller last
 * saw; it is written, skipped as unchanged, or refused, and the table of cases fixes which.
 * Further tests make the rename fail, change the file behind the program's back, and run two saves
 * at once. Tags are recomputed here from the file's bytes with etag_for_bytes, so an answer that
 * does not match the disk is caught.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <latch>
#include <regex>
#include <thread>
#include <sys/stat.h>

#include "support/fake_app.h"
#include "vault/atomic_write.h"
#include "vault/page_store.h"
#include "vault/vault_paths.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

using testing::CallOutcome;
using testing::CommandHarness;
using testing::kPageA;
using testing::names_in;
using testing::read_text;
using testing::sample_page;

// A harness with a laid-out vault as its current root.
struct VaultHarness : CommandHarness {
  VaultHarness() {
    root = temp.path() / "vault";
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    // The directories have to exist before the root is set; commands called without a root answer
    // InvalidVault.
    set_vault_root(root);
  }
  fs::path page_file(const std::string& id = kPageA) const { return root / "velmor_pages" / (id + ".json"); }
  fs::path versions_dir(const std::string& id = kPageA) const { return data_dir / "versions" / id; }
  std::size_t version_count(const std::string& id = kPageA) const { return names_in(versions_dir(id)).size(); }
  // Sends a missing tag as an explicit null, so the expectedEtag key is in the request either way.
  CallOutcome save(const Json& page, const std::optional<std::string>& tag) {
    return call("write_page", Json{{"req", {{"page", page}, {"expectedEtag", tag ? Json(*tag) : Json(nullptr)}}}});
  }
  // Asks whether the last save noted this path as the program's own write. The object returned by
  // lock() lives until the comparison is finished.
  bool recently_written(const fs::path& path) { return state->recent_vault_writes.lock()->count(path) == 1; }
  fs::path root;
};

// Compiled on first use, not as every test process starts.
const std::regex& timestamp_pattern() {
  // Allows no fraction or exactly 3, 6 or 9 digits, and only the offset +00:00. regex_match
  // compares the whole string, so no anchors are needed.
  static const std::regex pattern(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  return pattern;
}

// Damaged is a file that breaks off in the middle of its JSON. It cannot be parsed but still has a
// tag, since tags are taken from raw bytes.
enum class Stored { None, Page, Damaged };
// Stale is a well-formed tag made from other bytes; UpperCase is the right tag with its letters in
// capitals.
enum class Tag { None, Current, Stale, UpperCase };
enum class Expect { Written, Skipped, Conflict, NotFound };

// One row of the save rules: what is on disk, how the request differs from it, which tag it
// carries and what must come out.
struct SaveCase {
  const char* name;
  Stored stored;
  // Changes the stored page (as JSON) into the page the request sends.
  void (*edit)(Json& page);
  Tag tag;
  Expect expect;
};

void keep(Json&) {}

// The stored page has n = 2 and f = 0.5 in its content. A save counts as a change when title,
// folder, width or content differ. The tag is checked before that: an unchanged page with an
// upper-case tag is a conflict and not a skip. A damaged file cannot be compared with the request,
// so it is overwritten, with or without a tag.
const SaveCase kSaveCases[] = {
    {"new page without a tag is created", Stored::None, keep, Tag::None, Expect::Written},
    {"new page with a tag is not found", Stored::None, keep, Tag::Current, Expect::NotFound},
    {"unchanged page is skipped", Stored::Page, keep, Tag::Current, Expect::Skipped},
    {"unchanged page without a tag is skipped", Stored::Page, keep, Tag::None, Expect::Skipped},
    {"other createdAt, updatedAt and schemaVersion are no change", Stored::Page,
     [](Json& p) {
       // These three fields are left out of the comparison. If updatedAt counted, a client that
       // sent its own time would force a new version with each save.
       p["createdAt"] = "2000-01-01T00:00:00+00:00";
       p["updatedAt"] = "2001-01-01T00:00:00+00:00";
       p["schemaVersion"] = 3;
     },
     Tag::Current, Expect::Skipped},
    {"unknown key in the request is no change", Stored::Page, [](Json& p) { p["extra"] = 1; }, Tag::Current,
     Expect::Skipped},
    {"empty layout equals no layout", Stored::Page, [](Json& p) { p["layout"] = Json::object(); }, Tag::Current,
     Expect::Skipped},
    {"null width equals no layout", Stored::Page, [](Json& p) { p["layout"] = {{"width", nullptr}}; }, Tag::Current,
     Expect::Skipped},
    {"null layout equals no layout", Stored::Page, [](Json& p) { p["layout"] = nullptr; }, Tag::Current,
     Expect::Skipped},
    {"width set is a change", Stored::Page, [](Json& p) { p["layout"] = {{"width", "wide"}}; }, Tag::Current,
     Expect::Written},
    {"integer 2 sent as 2.0 is a change", Stored::Page, [](Json& p) { p["content"]["n"] = 2.0; }, Tag::Current,
     Expect::Written},
    {"float sent again as the same float is no change", Stored::Page, [](Json& p) { p["content"]["f"] = 0.5; },
     Tag::Current, Expect::Skipped},
    {"title is a change", Stored::Page, [](Json& p) { p["title"] = "Other"; }, Tag::Current, Expect::Written},
    {"title differing in trailing space is a change", Stored::Page, [](Json& p) { p["title"] = "Notes "; },
     Tag::Current, Expect::Written},
    {"folder is a change", Stored::Page, [](Json& p) { p["folderId"] = testing::kFolderF; }, Tag::Current,
     Expect::Written},
    {"stale tag is a conflict", Stored::Page, [](Json& p) { p["title"] = "Other"; }, Tag::Stale, Expect::Conflict},
    {"upper-case tag is a conflict", Stored::Page, keep, Tag::UpperCase, Expect::Conflict},
    {"damaged file with its tag is overwritten", Stored::Damaged, keep, Tag::Current, Expect::Written},
    {"damaged file without a tag is overwritten", Stored::Damaged, keep, Tag::None, Expect::Written},
};

class VaultPageSave : public ::testing::TestWithParam<SaveCase> {};

// Puts the file in the state the row asks for, sends one save and compares the answer, the file,
// the kept versions and the recent-write mark with the expected outcome.
TEST_P(VaultPageSave, FollowsTheSaveRules) {
  const SaveCase& c = GetParam();
  VaultHarness h;
  PageFile base = sample_page(kPageA);
  base.content["n"] = 2;
  base.content["f"] = 0.5;
  std::string stored_bytes;
  if (c.stored == Stored::Page) stored_bytes = page_file_pretty_text(base);
  if (c.stored == Stored::Damaged) stored_bytes = "{\"schemaVersion\": 1, \"id\": ";
  if (c.stored != Stored::None) testing::write_text(h.page_file(), stored_bytes);
  struct stat before{};
  ::stat(h.page_file().c_str(), &before);
  // With no stored file, stored_bytes is empty but a tag is still computed, which lets the
  // NotFound case send one.
  const std::string stored_tag = etag_for_bytes(stored_bytes);

  Json page = page_file_to_json(base);
  c.edit(page);
  std::optional<std::string> tag;
  if (c.tag == Tag::Current) tag = stored_tag;
  if (c.tag == Tag::Stale) tag = etag_for_bytes("something else");
  // The tag is compared as exact text, so a change of letter case alone must lead to a conflict.
  if (c.tag == Tag::UpperCase) {
    tag = stored_tag;
    for (char& ch : *tag) ch = static_cast<char>(toupper(ch));
  }

  CallOutcome out = h.save(page, tag);
  switch (c.expect) {
    case Expect::Written: {
      ASSERT_TRUE(out.resolved) << out.value;
      std::string bytes = read_text(h.page_file());
      // The answered tag must describe the bytes now on disk, because the client sends it back
      // with its next save.
      EXPECT_EQ(out.value["etag"], etag_for_bytes(bytes));
      PageFile written = read_page_file(bytes);
      EXPECT_EQ(out.value["updatedAt"], written.updated_at);
      EXPECT_TRUE(std::regex_match(written.updated_at, timestamp_pattern())) << written.updated_at;
      EXPECT_NE(written.updated_at, base.updated_at);
      // Every field as the request sent it, only updatedAt replaced.
      Json expected = page;
      expected.erase("extra");
      expected["updatedAt"] = written.updated_at;
      // Both sides go through the same writer, so differences in key order or in how an empty
      // layout was sent do not matter. The other fields, createdAt and schemaVersion included,
      // must be as sent.
      EXPECT_EQ(page_file_pretty_text(written), page_file_pretty_text(page_file_from_json(expected)));
      // A new page has nothing to keep. Replacing a file keeps exactly one version, also when the
      // old bytes were damaged.
      EXPECT_EQ(h.version_count(), c.stored == Stored::None ? 0u : 1u);
      if (c.stored != Stored::None) {
        EXPECT_EQ(read_text(h.versions_dir() / names_in(h.versions_dir())[0]), stored_bytes) << "the old bytes are kept";
      }
      EXPECT_TRUE(h.recently_written(h.page_file()));
      break;
    }
    case Expect::Skipped: {
      ASSERT_TRUE(out.resolved) << out.value;
      // The answer holds the stored tag and the stored time, not the updatedAt that the request
      // may have sent.
      EXPECT_EQ(out.value, Json({{"etag", stored_tag}, {"updatedAt", base.updated_at}}));
      EXPECT_EQ(read_text(h.page_file()), stored_bytes);
      struct stat after{};
      ::stat(h.page_file().c_str(), &after);
      // Equal bytes alone would not show that a write was skipped. A replaced file would get a new
      // inode, and a rewritten one a new modification time.
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(h.version_count(), 0u);
      // A skipped save must not mark the path, since nothing was written.
      EXPECT_FALSE(h.recently_written(h.page_file()));
      break;
    }
    case Expect::Conflict:
      ASSERT_TRUE(out.is_error("Conflict")) << out.value;
      EXPECT_EQ(out.message(), "ETag mismatch");
      // The conflict carries the tag of the file as it is now, so the caller learns which state it
      // collided with.
      EXPECT_EQ(out.value["details"], Json({{"currentEtag", stored_tag}}));
      EXPECT_EQ(read_text(h.page_file()), stored_bytes);
      EXPECT_EQ(h.version_count(), 0u);
      break;
    // A tag claims that the page existed. When the file is gone the save is refused and the page
    // is not created again.
    case Expect::NotFound:
      ASSERT_TRUE(out.is_error("NotFound")) << out.value;
      EXPECT_EQ(out.message(), "Note not found");
      EXPECT_TRUE(out.value["details"].is_null());
      EXPECT_FALSE(fs::exists(h.page_file()));
      break;
  }
  // No temporary file is ever left behind by a completed or refused save.
  for (const auto& name : names_in(h.root / "velmor_pages")) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Vault, VaultPageSave, ::testing::ValuesIn(kSaveCases), [](const auto& info) {
  std::string n = info.param.name;
  // Test names may hold only letters, digits and underscores, so "title is a change" becomes
  // title_is_a_change. Two rows must not end up with the same name. The cast matters because
  // isalnum is undefined for negative char values.
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(VaultPageSaveErrors, RefusesBeforeTouchingAnything) {
  VaultHarness h;
  Json page = page_file_to_json(sample_page("not-a-uuid"));
  CallOutcome out = h.save(page, std::nullopt);
  ASSERT_TRUE(out.is_error("InvalidId"));
  EXPECT_EQ(out.message(), "Invalid page id");

  // This second harness never gets a vault root, so a valid page still fails with InvalidVault.
  CommandHarness no_root;
  out = no_root.call("write_page", Json{{"req", {{"page", page_file_to_json(sample_page(kPageA))}}}});
  ASSERT_TRUE(out.is_error("InvalidVault"));
  EXPECT_EQ(out.message(), "No folder selected");

  // A request the page reader refuses never reaches the handler.
  Json broken = page_file_to_json(sample_page(kPageA));
  broken.erase("title");
  out = h.save(broken, std::nullopt);
  // Errors from the handler are objects with a code. A request that cannot be read is rejected
  // with a bare string instead.
  ASSERT_TRUE(out.is_plain_rejection()) << out.value;
  EXPECT_NE(out.value.get<std::string>().find("missing field `title`"), std::string::npos);
  EXPECT_FALSE(fs::exists(h.page_file()));
}

TEST(VaultPageSaveErrors, MissingPagesDirectoryFailsAtTheTemporaryFile) {
  VaultHarness h;
  // fs::remove deletes a directory only when it is empty, which holds because nothing has been
  // saved yet. The text file put in its place makes opening a file below it fail with ENOTDIR,
  // number 20.
  fs::remove(h.root / "velmor_pages");
  testing::write_text(h.root / "velmor_pages", "in the way");
  CallOutcome out = h.save(page_file_to_json(sample_page(kPageA)), std::nullopt);
  ASSERT_TRUE(out.is_error("IoError")) << out.value;
  EXPECT_EQ(out.message(), "Create temp page file: Not a directory (os error 20)");
}

// Stands in for rename and fails the way a move between file systems does. errno has to be set,
// because the expected message is built from it (EXDEV, 18).
int failing_rename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST(VaultPageSaveErrors, FailedRenameKeepsTheOldFileAndAVersionAndRemovesTheTemporaryFile) {
  VaultHarness h;
  std::string old_bytes = page_file_pretty_text(sample_page(kPageA));
  testing::write_text(h.page_file(), old_bytes);
  set_page_rename_for_testing(failing_rename);
  Json page = page_file_to_json(sample_page(kPageA, "Changed"));
  CallOutcome out = h.save(page, etag_for_bytes(old_bytes));
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // the failing rename in place for later tests.
  set_page_rename_for_testing(nullptr);
  ASSERT_TRUE(out.is_error("IoError")) << out.value;
  EXPECT_EQ(out.message(), "Rename page file: Invalid cross-device link (os error 18)");
  EXPECT_EQ(read_text(h.page_file()), old_bytes);
  // The old bytes are copied to the versions before the rename is tried, so a version exists
  // although the save failed.
  EXPECT_EQ(h.version_count(), 1u);
  EXPECT_FALSE(h.recently_written(h.page_file()));
  // Comparing the whole listing shows both that the page is still there and that the temporary
  // file is gone.
  EXPECT_EQ(names_in(h.root / "velmor_pages"), std::vector<std::string>{std::string(kPageA) + ".json"});
}

// An upper-case UUID is a valid id, and the file name uses its text unchanged. Two spellings of
// one UUID are therefore two files where the file system is case-sensitive.
TEST(VaultPageSave, SavesGoToTheFileNamedByTheStoredIdText) {
  VaultHarness h;
  const std::string upper = "0A7F5C2E-1B3D-4E8F-9A6B-1C2D3E4F5A6B";
  CallOutcome out = h.save(page_file_to_json(sample_page(upper)), std::nullopt);
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_TRUE(fs::exists(h.page_file(upper)));
  EXPECT_FALSE(fs::exists(h.page_file(kPageA)));
}

// What another program does to the page file between this program's save and its next one.
enum class Outside { Nothing, EditInPlaceKeepingSizeAndTime, ReplaceByRename, ReplaceByRenameWithSameBytes, EditAndUndo };

// Writes `bytes` over the file's own bytes (same inode), then puts its times back.
void overwrite_in_place(const fs::path& file, const std::string& bytes) {
  struct stat before{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  {
    // Opening for both reading and writing does not truncate, so the inode stays the same, and so
    // does the size as long as bytes has the file's length.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  // The stream is closed by now, so no late flush can move the modification time again. Size,
  // inode and mtime then all look untouched; only the status change time has moved, which
  // utimensat cannot set back.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

void replace_by_rename(const fs::path& file, const std::string& bytes) {
  // The new file is written beside the old one, so the rename stays within one file system and
  // replaces the page in a single step, with a new inode.
  fs::path temp = file.string() + ".outside";
  testing::write_text(temp, bytes);
  fs::rename(temp, file);
}

// The same length, one letter of the title changed.
std::string edited(std::string bytes) {
  // The title Notes becomes Motes, which keeps the length, so the size gives no hint of the edit.
  std::size_t at = bytes.find("Notes");
  EXPECT_NE(at, std::string::npos);
  bytes[at] = 'M';
  return bytes;
}

// Whether the old tag still holds depends on the bytes alone. A new inode with the same bytes is
// no conflict, while changed bytes behind an unchanged size and time are one. A cache that trusted
// size and modification time would miss the second case.
TEST(VaultPageSave, SeesEveryOutsideChangeMadeSinceItsOwnSave) {
  struct Case {
    const char* name;
    Outside outside;
    bool conflict;
  };
  const Case cases[] = {
      {"nothing", Outside::Nothing, false},
      {"edit in place keeping size and times", Outside::EditInPlaceKeepingSizeAndTime, true},
      {"replace by rename", Outside::ReplaceByRename, true},
      {"replace by rename with the same bytes", Outside::ReplaceByRenameWithSameBytes, false},
      {"edit in place and undo", Outside::EditAndUndo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VaultHarness h;
    Json page = page_file_to_json(sample_page(kPageA));
    CallOutcome first = h.save(page, std::nullopt);
    ASSERT_TRUE(first.resolved) << first.value;
    const std::string tag = first.value["etag"];
    const std::string saved = read_text(h.page_file());
    switch (c.outside) {
      case Outside::Nothing: break;
      case Outside::EditInPlaceKeepingSizeAndTime: overwrite_in_place(h.page_file(), edited(saved)); break;
      case Outside::ReplaceByRename: replace_by_rename(h.page_file(), edited(saved)); break;
      case Outside::ReplaceByRenameWithSameBytes: replace_by_rename(h.page_file(), saved); break;
      case Outside::EditAndUndo:
        overwrite_in_place(h.page_file(), edited(saved));
        overwrite_in_place(h.page_file(), saved);
        break;
    }
    const std::string on_disk = read_text(h.page_file());
    // Checks the setup itself: the outside change kept the size, and the bytes differ exactly in
    // the cases that expect a conflict.
    ASSERT_EQ(on_disk.size(), saved.size());
    ASSERT_EQ(on_disk != saved, c.conflict);

    CallOutcome read = h.call("read_page", Json{{"id", kPageA}});
    ASSERT_TRUE(read.resolved) << read.value;
    // A read must give the tag of the present bytes, not one remembered from the program's own
    // save.
    EXPECT_EQ(read.value["etag"], etag_for_bytes(on_disk));

    // Both an unchanged save and a changed one check the tag first.
    Json changed = page;
    changed["title"] = "Changed";
    // The order matters. The unchanged save is skipped and leaves the tag valid for the second
    // one; the changed save first would replace the file and make the tag stale.
    for (const Json& again : {page, changed}) {
      CallOutcome out = h.save(again, tag);
      if (c.conflict) {
        ASSERT_TRUE(out.is_error("Conflict")) << out.value;
        EXPECT_EQ(out.value["details"], Json({{"currentEtag", etag_for_bytes(on_disk)}}));
        EXPECT_EQ(read_text(h.page_file()), on_disk);
      } else {
        ASSERT_TRUE(out.resolved) << out.value;
        EXPECT_EQ(out.value["etag"], etag_for_bytes(read_text(h.page_file())));
      }
    }
  }
}

// The file is found by the requested id, but the id in the answer is the one stored inside, even
// when the two differ. The answer follows the stored form: no layout key when there is none, and
// folderId as null.
TEST(VaultReadPage, AnswersThePageAsStoredWithItsTag) {
  VaultHarness h;
  PageFile stored = sample_page(testing::kPageB);  // a file whose stored id differs from its name
  std::string bytes = page_file_pretty_text(stored);
  testing::write_text(h.page_file(kPageA), bytes);
  CallOutcome out = h.call("read_page", Json{{"id", kPageA}});
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value["etag"], etag_for_bytes(bytes));
  EXPECT_EQ(out.value["page"]["id"], testing::kPageB);
  EXPECT_FALSE(out.value["page"].contains("layout"));
  EXPECT_TRUE(out.value["page"]["folderId"].is_null());
}

// The failures come from successive steps: checking the id, finding the file, reading it and
// parsing it. Each has its own code.
TEST(VaultReadPage, ReportsEachFailure) {
  VaultHarness h;
  // prepare receives the path of page A's file and sets up the state for the case. Only the start
  // of the message is compared, because parser details follow "Parse page: ".
  struct Case {
    std::string id;
    void (*prepare)(const fs::path& file);
    const char* code;
    const char* message_start;
  };
  const Case cases[] = {
      {"nope", [](const fs::path&) {}, "InvalidId", "Invalid page id"},
      {kPageA, [](const fs::path&) {}, "NotFound", "Note not found"},
      {kPageA, [](const fs::path& f) { fs::create_directory(f); }, "IoError", "Failed to read page: Is a directory (os error 21)"},
      {kPageA, [](const fs::path& f) { testing::write_text(f, "{\"id\": 1}"); }, "SerdeError", "Parse page: "},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    // Clears what the case before left, be it a file or a directory. A path that does not exist is
    // no error for remove_all.
    fs::remove_all(h.page_file(kPageA), ec);
    c.prepare(h.page_file(kPageA));
    CallOutcome out = h.call("read_page", Json{{"id", c.id}});
    ASSERT_TRUE(out.is_error(c.code)) << c.message_start << ": " << out.value;
    EXPECT_TRUE(out.message().starts_with(c.message_start)) << out.message();
  }
  // An id of the wrong type is refused while the arguments are read, so the answer is a plain
  // string without a code.
  CallOutcome wrong_type = h.call("read_page", Json{{"id", 5}});
  EXPECT_TRUE(wrong_type.is_plain_rejection());
}

}  // namespace
}  // namespace velmor

namespace velmor {
namespace {

// Two saves made against the same tag: with the page-write lock one wins and the other sees
// the conflict; without it both would pass the check and the first save would be lost.
TEST(VaultPageWriteLock, OnlyOneOfTwoSavesAgainstTheSameTagLands) {
  testing::TempDir t;
  fs::path root = t.path() / "vault";
  ASSERT_TRUE(ensure_vault_layout(root).ok());
  // This test calls the store directly with one shared state, so both threads go through the same
  // lock.
  AppState state(t.path() / "data");
  PageFile first = sample_page(kPageA, "start");
  ASSERT_TRUE(write_page_to_disk(state, root, first, std::nullopt).ok());
  for (int round = 0; round < 20; ++round) {
    // Read again in each round, because the winner of the round before has changed the file and
    // with it the tag.
    std::string tag = etag_for_bytes(read_text(root / "velmor_pages" / (std::string(kPageA) + ".json")));
    // Both threads wait here until the other has arrived, so the two saves start close together
    // and have a real chance to overlap.
    std::latch start(2);
    // Placeholder errors, as the array needs initial values. Each thread overwrites its own slot,
    // and the slots are read only after both joins.
    Result<WritePageResponse> outcomes[2] = {app_error("x", "x"), app_error("x", "x")};
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
      writers[w] = std::thread([&, w] {
        // The title is new in each round and differs between the writers. Saving the stored title
        // again would be skipped as unchanged and leave the tag valid, and then both saves could
        // succeed.
        PageFile page = sample_page(kPageA, "round " + std::to_string(round) + " writer " + std::to_string(w));
        start.arrive_and_wait();
        outcomes[w] = write_page_to_disk(state, root, page, tag);
      });
    }
    for (auto& w : writers) w.join();
    // Adds the two results as 0 or 1. A sum of 2 would mean that one save silently replaced the
    // other, and 0 that both were refused.
    int landed = outcomes[0].ok() + outcomes[1].ok();
    ASSERT_EQ(landed, 1) << "round " << round;
    const auto& refused = outcomes[0].ok() ? outcomes[1] : outcomes[0];
    EXPECT_EQ(refused.error().code, "Conflict");
  }
}

}  // namespace
}  // namespace velmor
