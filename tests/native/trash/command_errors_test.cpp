// Each command's errors, in the order the command checks them: a row that breaks two things at
// once shows which check comes first. Every row goes through the dispatcher.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "order/local_data_reset.h"
#include "trash_harness.h"

namespace velmor {
namespace {

using namespace velmor::trash_testing;

using Setup = std::function<void(TrashHarness&)>;
using Check = std::function<void(TrashHarness&)>;

// One row of the tables below. The setup damages a fresh harness, the command runs with args, and
// the answer must match code and message_prefix. In trash_page_no_root_before_id, for example, the
// root is cleared and the id is "abc"; since the expected code is InvalidVault and not InvalidId,
// the root must be checked before the id.
struct ErrorCase {
  // Doubles as the generated test's name, so it may hold only letters, digits and underscores and
  // must be unique within its table.
  std::string name;
  std::string command;
  Json args;
  // May be null when the arguments alone cause the error.
  Setup setup;
  std::string code;             // empty: a plain rejection from the dispatcher
  // Only the start is compared, because many messages end in system text or a path. It is not
  // looked at when code is empty.
  std::string message_prefix;
  Check after = nullptr;        // what must still hold afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure output
// instead of the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

const Json kPageArgs{{"id", kPageA}};
const Json kFolderArgs{{"id", kFolderF}};
// Refused both as a page id and as a folder id, so the message tells which of the two checks
// answered.
const std::string kInvalid = "abc";

// Paired with broken_lock, this shows that commands differ in their first check: trash_page
// reports the lock before the root, while trash_folder and restore_page report the root before the
// lock.
void no_root(TrashHarness& h) { h.clear_vault_root(); }
// Leaves the harness in the state where commands that need the trash lock answer Internal with
// "Trash state unavailable".
void broken_lock(TrashHarness& h) { h.break_trash_lock(); }
// Runs a and then b, so b can overwrite or break what a created. Both are captured by value
// because the returned function is called long after the arguments are gone. Calls nest when three
// steps are needed, as in both(both(active_page, trashed_page), ...).
Setup both(Setup a, Setup b) {
  return [a, b](TrashHarness& h) {
    a(h);
    b(h);
  };
}
// Also serves the NotFound rows of the restore, read and delete commands: the page exists, but not
// in the trash, where those commands look.
void active_page(TrashHarness& h) { h.page({kPageA}); }
// The counterpart of active_page. For trash_page and move_page_to_folder a page that exists only
// in the trash counts as not found.
void trashed_page(TrashHarness& h) { h.trashed({kPageA}); }
// Two members are needed so that a failure on one can show what happens to the other.
void folder_with_members(TrashHarness& h) {
  h.folder(kFolderF);
  h.page({kPageA, kFolderF});
  h.page({kPageB, kFolderF});
}
// A folder in the trash is a tombstone plus the trashed pages that still name it as their folder;
// rows that fail at either half start from here.
void trashed_folder(TrashHarness& h) {
  h.tombstone(kFolderF);
  h.trashed({kPageA, kFolderF});
}
// Deletes the contents as well, so pages or folders that an earlier step put there are gone too.
void remove_dir(const fs::path& dir) { fs::remove_all(dir); }
// A file where a directory must be: listings fail with ENOTDIR.
void file_instead_of_dir(const fs::path& dir) {
  // The directory has to go first, since a file cannot be written at a path a directory occupies.
  fs::remove_all(dir);
  write_text(dir, "x");
}
// Fails the move of one page out of the pages directory and passes all others on to the real
// operation. The returned lambda keeps a reference to the harness, so it must not be used after
// the harness is destroyed.
Setup fail_moves_from(std::string id) {
  return [id](TrashHarness& h) {
    h.ops.move_noreplace = [&h, id](const fs::path& from, const fs::path& to) {
      // The parent directory is part of the condition so that a move back from the trash still
      // works; without it, undoing a move of the same page would fail as well. The result is an
      // errno value, as a real failure would give.
      return from.filename() == id + ".json" && from.parent_path() == pages_dir(h.root) ? EIO : h.system.move_noreplace(from, to);
    };
  };
}
// Takes a function instead of a path because the rows are built before any harness, and so any
// root, exists.
Setup fail_removes_in(std::function<fs::path(TrashHarness&)> dir) {
  return [dir](TrashHarness& h) {
    // Only files directly inside the directory are refused. Removals elsewhere run for real, so a
    // command gets as far as the one step under test.
    h.ops.remove_file = [&h, dir](const fs::path& p) { return p.parent_path() == dir(h) ? EIO : h.system.remove_file(p); };
  };
}
Setup fail_renames() {
  // Refuses each rename without looking at the paths, unlike the two helpers above, so it suits
  // commands where the first rename is the one under test.
  return [](TrashHarness& h) { h.ops.rename = [](const fs::path&, const fs::path&) { return EIO; }; };
}
// Proves that a failed command left the active file in place. It checks existence only, not
// content.
Check page_still_active(std::string id) {
  return [id](TrashHarness& h) { EXPECT_TRUE(fs::exists(h.active_path(id))) << id; };
}
// The same check for the trash: a refused restore or delete must not have lost the trashed copy.
Check page_still_trashed(std::string id) {
  return [id](TrashHarness& h) { EXPECT_TRUE(fs::exists(h.trash_path(id))) << id; };
}

// Shared by the four tables below. Their prefixes give suites such as Trash/CommandErrors, which
// keeps them apart from the plain tests at the end that use the same suite name.
class CommandErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each row gets its own harness, so damage done by one setup cannot reach another. The steps must
// run in this order: setup, call, check of the answer, then the optional look at what is left on
// disk.
TEST_P(CommandErrors, AnswerTheFirstFailingCheck) {
  const ErrorCase& c = GetParam();
  TrashHarness h;
  // Calling an empty std::function would throw, and many rows pass nullptr here.
  if (c.setup) c.setup(h);
  ::testing::internal::CaptureStderr();
  CallOutcome out = h.call(c.command, c.args);
  ::testing::internal::GetCapturedStderr();
  // The dispatcher must know the command at all. Otherwise a misspelt name in a row could pass for
  // an expected failure.
  ASSERT_TRUE(out.handled);
  // Stops the test here, because the checks below read the value as an error and would mean
  // nothing for a successful answer.
  ASSERT_FALSE(out.resolved) << out.value.dump();
  // Rows with missing or malformed arguments are turned away before the command body runs, so
  // there is no code to compare.
  if (c.code.empty()) {
    EXPECT_TRUE(out.is_plain_rejection()) << out.value.dump();
  } else {
    // An absent code reads as an empty string, which cannot equal the non-empty code of this
    // branch, so the row fails with the whole value printed.
    EXPECT_EQ(out.value.value("code", ""), c.code) << out.value.dump();
    EXPECT_TRUE(out.message().starts_with(c.message_prefix)) << out.message();
  }
  // Runs for plain rejections too. It uses the harness as the setup left it, with injected
  // failures still in place.
  if (c.after) c.after(h);
}

// Trashing.
INSTANTIATE_TEST_SUITE_P(
    Trash, CommandErrors,
    ::testing::Values(
        ErrorCase{"trash_page_missing_argument", "trash_page", Json::object(), nullptr, "", ""},
        ErrorCase{"trash_page_broken_lock_before_root", "trash_page", kPageArgs, both(broken_lock, no_root), "Internal",
                  "Trash state unavailable"},
        ErrorCase{"trash_page_no_root_before_id", "trash_page", Json{{"id", kInvalid}}, no_root, "InvalidVault",
                  "No folder selected"},
        ErrorCase{"trash_page_invalid_id", "trash_page", Json{{"id", kInvalid}}, nullptr, "InvalidId", "Invalid page id"},
        ErrorCase{"trash_page_missing_page", "trash_page", kPageArgs, trashed_page, "NotFound", "Note not found",
                  page_still_trashed(kPageA)},
        ErrorCase{"trash_page_move_fails", "trash_page", kPageArgs, both(active_page, fail_moves_from(kPageA)), "IoError",
                  "Move page to trash: ", page_still_active(kPageA)},
        ErrorCase{"trash_page_duplicate_removal_fails", "trash_page", kPageArgs,
                  both(both(active_page, trashed_page), fail_removes_in([](TrashHarness& h) { return pages_dir(h.root); })),
                  "IoError", "Remove active page during trash reconciliation: ", page_still_active(kPageA)},
        ErrorCase{"trash_folder_no_root_before_broken_lock", "trash_folder", kFolderArgs, both(broken_lock, no_root),
                  "InvalidVault", "No folder selected"},
        ErrorCase{"trash_folder_broken_lock", "trash_folder", kFolderArgs, broken_lock, "Internal", "Trash state unavailable"},
        ErrorCase{"trash_folder_invalid_id_before_listing", "trash_folder", Json{{"id", kInvalid}},
                  [](TrashHarness& h) { remove_dir(trash_folders_dir(h.root)); }, "InvalidId", "Invalid folder id"},
        ErrorCase{"trash_folder_tombstone_listing_before_folder_check", "trash_folder", kFolderArgs,
                  [](TrashHarness& h) { remove_dir(trash_folders_dir(h.root)); }, "IoError",
                  "Failed to read trash folders directory: "},
        ErrorCase{"trash_folder_missing_folder", "trash_folder", kFolderArgs, [](TrashHarness& h) { h.page({kPageA, kFolderF}); },
                  "NotFound", "Folder not found", page_still_active(kPageA)},
        ErrorCase{"trash_folder_unreadable_folder_before_any_move", "trash_folder", kFolderArgs,
                  [](TrashHarness& h) {
                    // The members are valid and ready to move, so the check below would notice a
                    // command that moved pages before reading the folder.
                    folder_with_members(h);
                    // Must come after folder_with_members, which writes a good folder file at this
                    // path. The new text is valid JSON with a number as id, so it is the
                    // conversion to a folder that fails.
                    write_text(folders_dir(h.root) / (std::string(kFolderF) + ".json"), "{\"id\": 1}");
                  },
                  "SerdeError", "Parse folder: ",
                  [](TrashHarness& h) {
                    // Both pages still active and an empty trash show that the folder is parsed
                    // before the first page is moved.
                    EXPECT_TRUE(fs::exists(h.active_path(kPageA)));
                    EXPECT_TRUE(fs::exists(h.active_path(kPageB)));
                    EXPECT_TRUE(fs::is_empty(trash_dir(h.root)));
                  }},
        ErrorCase{"trash_folder_member_with_invalid_stored_id", "trash_folder", kFolderArgs,
                  [](TrashHarness& h) {
                    // The folder itself is fine, so the error can only come from its member.
                    h.folder(kFolderF);
                    // The file is called x.json and the page is tied to the folder by its stored
                    // folder id. The request carries a valid id, so "Invalid page id" refers to
                    // the id stored in this page.
                    h.page({"not-a-uuid", kFolderF, "Notes", nullptr, "x.json"});
                  },
                  "InvalidId", "Invalid page id"},
        ErrorCase{"trash_folder_member_move_fails", "trash_folder", kFolderArgs,
                  both(folder_with_members, fail_moves_from(kPageB)), "IoError", "Move page to trash: ",
                  [](TrashHarness& h) {
                    // The first page's own move is allowed, so it may already have been in the
                    // trash when the second one failed. It must be active again whichever of the
                    // two was visited first.
                    EXPECT_TRUE(fs::exists(h.active_path(kPageA)));
                    EXPECT_TRUE(fs::exists(h.active_path(kPageB)));
                    // The folder file is still there and no tombstone exists, so a failed member
                    // move stops the command before it touches the folder.
                    EXPECT_TRUE(fs::exists(folders_dir(h.root) / (std::string(kFolderF) + ".json")));
                    EXPECT_TRUE(fs::is_empty(trash_folders_dir(h.root)));
                  }},
        ErrorCase{"trash_folder_duplicate_removal_fails", "trash_folder", kFolderArgs,
                  [](TrashHarness& h) {
                    // The first page has only an active copy and needs a real move; the second one
                    // is about to get a copy in the trash as well.
                    folder_with_members(h);
                    // With copies on both sides, this page is reconciled by removing the active
                    // one instead of being moved, which leads to a different step and message.
                    h.trashed({kPageB, kFolderF});
                    // The helper returns a setup, so it is called at once with this harness. Moves
                    // are untouched; only removals in the pages directory fail.
                    fail_removes_in([](TrashHarness& x) { return pages_dir(x.root); })(h);
                  },
                  "IoError", "Remove active page during trash reconciliation: ",
                  [](TrashHarness& h) { EXPECT_TRUE(fs::exists(h.active_path(kPageA))) << "the move was undone"; }},
        ErrorCase{"trash_folder_folder_removal_fails", "trash_folder", kFolderArgs,
                  both(folder_with_members, fail_removes_in([](TrashHarness& h) { return folders_dir(h.root); })),
                  "IoError", "Remove folder: ",
                  [](TrashHarness& h) {
                    // Later failures are not undone: the pages stay trashed beside the tombstone.
                    EXPECT_TRUE(fs::exists(h.trash_path(kPageA)));
                    // The active folder file could not be removed, yet the tombstone exists, so it
                    // is written before that removal.
                    EXPECT_TRUE(fs::exists(trash_folders_dir(h.root) / (std::string(kFolderF) + ".json")));
                  }},
        ErrorCase{"trash_folder_reconcile_removal_fails", "trash_folder", kFolderArgs,
                  [](TrashHarness& h) {
                    // Starts with an active folder so that there is something for the
                    // reconciliation to remove.
                    folder_with_members(h);
                    // The tombstone's file name does not match the folder id, yet it still counts
                    // as this folder's tombstone. That sends the command to reconciliation, hence
                    // a message other than the plain "Remove folder: ".
                    h.tombstone(kFolderF, "Work", "copy.json");
                    // The same injected failure as in the previous row; only the existing
                    // tombstone changes which removal reports it.
                    fail_removes_in([](TrashHarness& x) { return folders_dir(x.root); })(h);
                  },
                  "IoError", "Remove active folder during trash reconciliation: "}),
    [](const auto& info) { return info.param.name; });

// Restoring.
INSTANTIATE_TEST_SUITE_P(
    Restore, CommandErrors,
    ::testing::Values(
        ErrorCase{"restore_page_no_root_before_broken_lock", "restore_page", kPageArgs, both(broken_lock, no_root),
                  "InvalidVault", "No folder selected"},
        ErrorCase{"restore_page_broken_lock", "restore_page", kPageArgs, broken_lock, "Internal", "Trash state unavailable"},
        ErrorCase{"restore_page_invalid_id", "restore_page", Json{{"id", kInvalid}}, nullptr, "InvalidId", "Invalid page id"},
        ErrorCase{"restore_page_missing", "restore_page", kPageArgs, active_page, "NotFound", "Note not found"},
        ErrorCase{"restore_page_unreadable", "restore_page", kPageArgs,
                  [](TrashHarness& h) { fs::create_directory(h.trash_path(kPageA)); }, "IoError", "Failed to read page: "},
        ErrorCase{"restore_page_unparseable", "restore_page", kPageArgs,
                  [](TrashHarness& h) { write_text(h.trash_path(kPageA), "{"); }, "SerdeError", "Parse page: "},
        ErrorCase{"restore_page_stored_id_invalid", "restore_page", kPageArgs,
                  [](TrashHarness& h) { h.trashed({"abc", std::nullopt, "Notes", nullptr, std::string(kPageA) + ".json"}); },
                  "InvalidId", "Invalid page id", page_still_trashed(kPageA)},
        ErrorCase{"restore_page_title_set_unreadable", "restore_page", kPageArgs,
                  [](TrashHarness& h) {
                    // An untitled page makes the restore read the titles of the active pages
                    // first, so the broken directory shows up as a listing error.
                    h.trashed({kPageA, std::nullopt, "Untitled", untitled_doc()});
                    // Done last and only to the pages directory, so the trashed file written above
                    // stays readable.
                    file_instead_of_dir(pages_dir(h.root));
                  },
                  "IoError", "Failed to read pages directory: ", page_still_trashed(kPageA)},
        ErrorCase{"restore_page_write_fails", "restore_page", kPageArgs,
                  [](TrashHarness& h) {
                    // The same broken directory as in the row above, but this page does not need
                    // the title set. The restore therefore gets further and fails only when it
                    // creates its temporary file.
                    h.trashed({kPageA});
                    file_instead_of_dir(pages_dir(h.root));
                  },
                  "IoError", "Create temp file: ", page_still_trashed(kPageA)},
        ErrorCase{"restore_page_trashed_removal_fails", "restore_page", kPageArgs,
                  both(trashed_page, fail_removes_in([](TrashHarness& h) { return trash_dir(h.root); })), "IoError",
                  "Remove trashed page: ",
                  [](TrashHarness& h) {
                    // The active copy is written before the trashed one is removed. When that
                    // removal fails the new copy is not taken back, so the page exists on both
                    // sides.
                    EXPECT_TRUE(fs::exists(h.active_path(kPageA)));
                    EXPECT_TRUE(fs::exists(h.trash_path(kPageA)));
                  }},
        ErrorCase{"restore_folder_broken_lock", "restore_folder", kFolderArgs, broken_lock, "Internal",
                  "Trash state unavailable"},
        ErrorCase{"restore_folder_invalid_id_before_listing", "restore_folder", Json{{"id", kInvalid}},
                  [](TrashHarness& h) { remove_dir(trash_folders_dir(h.root)); }, "InvalidId", "Invalid folder id"},
        ErrorCase{"restore_folder_listing_fails", "restore_folder", kFolderArgs,
                  [](TrashHarness& h) { remove_dir(trash_folders_dir(h.root)); }, "IoError",
                  "Failed to read trash folders directory: "},
        ErrorCase{"restore_folder_no_tombstone", "restore_folder", kFolderArgs, [](TrashHarness& h) { h.trashed({kPageA, kFolderF}); },
                  "NotFound", "Folder not found", page_still_trashed(kPageA)},
        ErrorCase{"restore_folder_tombstone_unreadable", "restore_folder", kFolderArgs,
                  [](TrashHarness& h) { fs::create_directory(trash_folders_dir(h.root) / (std::string(kFolderF) + ".json")); },
                  "IoError", "Read folder: "},
        ErrorCase{"restore_folder_tombstone_unparseable", "restore_folder", kFolderArgs,
                  [](TrashHarness& h) { write_text(trash_folders_dir(h.root) / (std::string(kFolderF) + ".json"), "[]"); },
                  "SerdeError", "Parse folder: "},
        ErrorCase{"restore_folder_name_keys_unreadable", "restore_folder", kFolderArgs,
                  both(trashed_folder, [](TrashHarness& h) { remove_dir(folders_dir(h.root)); }), "IoError",
                  "Failed to read folders directory: "},
        ErrorCase{"restore_folder_stored_id_invalid", "restore_folder", kFolderArgs,
                  [](TrashHarness& h) {
                    // The file name carries the requested id while the content says "abc". The
                    // tombstone is still found, and the error comes from checking the stored id,
                    // since the requested one is valid.
                    write_text(trash_folders_dir(h.root) / (std::string(kFolderF) + ".json"),
                               TrashHarness::folder_text("abc", "Work"));
                  },
                  "InvalidId", "Invalid folder id"},
        ErrorCase{"restore_folder_folder_exists", "restore_folder", kFolderArgs,
                  both(trashed_folder, [](TrashHarness& h) { h.folder(kFolderF); }), "Conflict", "Folder already exists",
                  [](TrashHarness& h) {
                    // A conflict must leave the trash as it was: the tombstone and its member page
                    // both stay, so the restore can be tried again.
                    EXPECT_TRUE(fs::exists(trash_folders_dir(h.root) / (std::string(kFolderF) + ".json")));
                    EXPECT_TRUE(fs::exists(h.trash_path(kPageA)));
                  }},
        ErrorCase{"restore_folder_tombstone_removal_fails", "restore_folder", kFolderArgs,
                  both(trashed_folder, fail_removes_in([](TrashHarness& h) { return trash_folders_dir(h.root); })), "IoError",
                  "Remove trashed folder: "},
        ErrorCase{"restore_folder_trash_unreadable", "restore_folder", kFolderArgs,
                  both(trashed_folder, [](TrashHarness& h) { remove_dir(trash_dir(h.root)); }), "IoError",
                  "Failed to read trash directory: "},
        ErrorCase{"restore_folder_member_removal_fails", "restore_folder", kFolderArgs,
                  both(trashed_folder, fail_removes_in([](TrashHarness& h) { return trash_dir(h.root); })), "IoError",
                  "Remove trashed page: "}),
    [](const auto& info) { return info.param.name; });

// Listings, reading and permanent deletion.
INSTANTIATE_TEST_SUITE_P(
    TrashView, CommandErrors,
    ::testing::Values(
        ErrorCase{"read_trashed_page_no_root", "read_trashed_page", Json{{"id", kInvalid}}, no_root, "InvalidVault",
                  "No folder selected"},
        ErrorCase{"read_trashed_page_invalid_id", "read_trashed_page", Json{{"id", kInvalid}}, nullptr, "InvalidId",
                  "Invalid page id"},
        ErrorCase{"read_trashed_page_missing", "read_trashed_page", kPageArgs, active_page, "NotFound", "Note not found"},
        ErrorCase{"read_trashed_page_unreadable", "read_trashed_page", kPageArgs,
                  [](TrashHarness& h) { fs::create_directory(h.trash_path(kPageA)); }, "IoError", "Failed to read page: "},
        ErrorCase{"read_trashed_page_unparseable", "read_trashed_page", kPageArgs,
                  [](TrashHarness& h) { write_text(h.trash_path(kPageA), "{}"); }, "SerdeError", "Parse page: "},
        ErrorCase{"list_trashed_pages_no_root", "list_trashed_pages", Json::object(), no_root, "InvalidVault",
                  "No folder selected"},
        ErrorCase{"list_trashed_pages_missing_trash", "list_trashed_pages", Json::object(),
                  [](TrashHarness& h) { remove_dir(trash_dir(h.root)); }, "IoError", "Failed to read pages directory: "},
        ErrorCase{"list_trashed_folders_missing_dir", "list_trashed_folders", Json::object(),
                  [](TrashHarness& h) { remove_dir(trash_folders_dir(h.root)); }, "IoError",
                  "Failed to read folders directory: "},
        ErrorCase{"delete_trashed_page_broken_lock_before_root", "delete_trashed_page", kPageArgs,
                  both(broken_lock, no_root), "Internal", "Trash state unavailable"},
        ErrorCase{"delete_trashed_page_no_root", "delete_trashed_page", kPageArgs, no_root, "InvalidVault",
                  "No folder selected"},
        ErrorCase{"delete_trashed_page_invalid_id", "delete_trashed_page", Json{{"id", kInvalid}}, nullptr, "InvalidId",
                  "Invalid page id"},
        ErrorCase{"delete_trashed_page_missing", "delete_trashed_page", kPageArgs, active_page, "NotFound",
                  "Note not found", page_still_active(kPageA)},
        ErrorCase{"delete_trashed_page_removal_fails", "delete_trashed_page", kPageArgs,
                  both(trashed_page, fail_removes_in([](TrashHarness& h) { return trash_dir(h.root); })), "IoError",
                  "Failed to delete trashed page: "},
        ErrorCase{"delete_trashed_folder_broken_lock", "delete_trashed_folder", kFolderArgs, both(broken_lock, no_root),
                  "Internal", "Trash state unavailable"},
        ErrorCase{"delete_trashed_folder_invalid_id", "delete_trashed_folder", Json{{"id", kInvalid}}, nullptr, "InvalidId",
                  "Invalid folder id"},
        ErrorCase{"delete_trashed_folder_listing_fails", "delete_trashed_folder", kFolderArgs,
                  [](TrashHarness& h) { remove_dir(trash_folders_dir(h.root)); }, "IoError",
                  "Failed to read trash folders directory: "},
        ErrorCase{"delete_trashed_folder_no_tombstone", "delete_trashed_folder", kFolderArgs,
                  [](TrashHarness& h) { h.trashed({kPageA, kFolderF}); }, "NotFound", "Folder not found",
                  page_still_trashed(kPageA)},
        ErrorCase{"delete_trashed_folder_trash_unreadable", "delete_trashed_folder", kFolderArgs,
                  both(trashed_folder, [](TrashHarness& h) { remove_dir(trash_dir(h.root)); }), "IoError",
                  "Failed to read trash directory: ",
                  [](TrashHarness& h) { EXPECT_FALSE(fs::is_empty(trash_folders_dir(h.root))); }},
        ErrorCase{"delete_trashed_folder_tombstone_removal_fails", "delete_trashed_folder", kFolderArgs,
                  both(trashed_folder, fail_removes_in([](TrashHarness& h) { return trash_folders_dir(h.root); })), "IoError",
                  "Failed to delete trashed folder: ", page_still_trashed(kPageA)},
        ErrorCase{"delete_trashed_folder_page_removal_fails", "delete_trashed_folder", kFolderArgs,
                  both(trashed_folder, fail_removes_in([](TrashHarness& h) { return trash_dir(h.root); })), "IoError",
                  "Failed to delete page: "},
        ErrorCase{"empty_trash_broken_lock", "empty_trash", Json::object(), broken_lock, "Internal",
                  "Trash state unavailable"},
        ErrorCase{"empty_trash_no_root", "empty_trash", Json::object(), no_root, "InvalidVault", "No folder selected"},
        ErrorCase{"empty_trash_tombstones_unreadable", "empty_trash", Json::object(),
                  [](TrashHarness& h) { remove_dir(trash_folders_dir(h.root)); }, "IoError",
                  "Failed to read trash folders directory: "},
        ErrorCase{"empty_trash_tombstone_is_a_directory", "empty_trash", Json::object(),
                  [](TrashHarness& h) { fs::create_directory(trash_folders_dir(h.root) / "x.json"); }, "IoError",
                  "Failed to read trashed folder: "},
        ErrorCase{"empty_trash_folder_page_removal_fails", "empty_trash", Json::object(),
                  both(trashed_folder, fail_removes_in([](TrashHarness& h) { return trash_dir(h.root); })), "IoError",
                  "Failed to delete page: "},
        ErrorCase{"empty_trash_tombstone_removal_fails", "empty_trash", Json::object(),
                  both(trashed_folder, fail_removes_in([](TrashHarness& h) { return trash_folders_dir(h.root); })), "IoError",
                  "Failed to delete trashed folder: "},
        ErrorCase{"empty_trash_trash_unreadable", "empty_trash", Json::object(),
                  [](TrashHarness& h) { remove_dir(trash_dir(h.root)); }, "IoError", "Failed to read trash directory: "},
        ErrorCase{"empty_trash_page_removal_fails", "empty_trash", Json::object(),
                  both(trashed_page, fail_removes_in([](TrashHarness& h) { return trash_dir(h.root); })), "IoError",
                  "Failed to delete trashed page: "}),
    [](const auto& info) { return info.param.name; });

// Order commands, the integrity scan, reset and reveal.
INSTANTIATE_TEST_SUITE_P(
    Upkeep, CommandErrors,
    ::testing::Values(
        ErrorCase{"read_page_order_no_root", "read_page_order", Json::object(), no_root, "InvalidVault", "No folder selected"},
        ErrorCase{"write_page_order_bad_document", "write_page_order", Json{{"order", Json{{"folders", Json::object()}}}},
                  nullptr, "", ""},
        ErrorCase{"write_page_order_no_root", "write_page_order", Json{{"order", Json{{"root", Json::array()}}}}, no_root,
                  "InvalidVault", "No folder selected"},
        ErrorCase{"write_page_order_write_fails", "write_page_order", Json{{"order", Json{{"root", Json::array()}}}},
                  [](TrashHarness& h) { fs::remove_all(app_dir(h.root)); }, "IoError", "Create temp file: "},
        ErrorCase{"move_missing_position", "move_page_to_folder", Json{{"pageId", kPageA}}, nullptr, "", ""},
        ErrorCase{"move_no_root", "move_page_to_folder", Json{{"pageId", kPageA}, {"position", 0}}, no_root,
                  "InvalidVault", "No folder selected"},
        ErrorCase{"move_bad_destination_before_order_status", "move_page_to_folder",
                  Json{{"pageId", kInvalid}, {"destinationFolderId", kInvalid}, {"position", 0}},
                  [](TrashHarness& h) { write_text(page_order_path(h.root), "{"); }, "InvalidId", "Invalid folder id"},
        ErrorCase{"move_missing_destination_before_order_status", "move_page_to_folder",
                  Json{{"pageId", kPageA}, {"destinationFolderId", kFolderF}, {"position", 0}},
                  [](TrashHarness& h) { write_text(page_order_path(h.root), "{"); }, "NotFound",
                  "Destination folder not found"},
        ErrorCase{"move_unparseable_order_before_page_id", "move_page_to_folder",
                  Json{{"pageId", kInvalid}, {"position", 0}},
                  [](TrashHarness& h) { write_text(page_order_path(h.root), "{"); }, "OrderUnavailable",
                  "Order file unavailable (iCloud sync in progress). Please try again in a moment."},
        ErrorCase{"move_invalid_page_id", "move_page_to_folder", Json{{"pageId", kInvalid}, {"position", 0}}, nullptr,
                  "InvalidId", "Invalid page id"},
        ErrorCase{"move_trashed_page", "move_page_to_folder", Json{{"pageId", kPageA}, {"position", 0}}, trashed_page,
                  "NotFound", "Note not found"},
        ErrorCase{"move_etag_mismatch", "move_page_to_folder",
                  Json{{"pageId", kPageA}, {"position", 0}, {"expectedEtag", "stale"}},
                  [](TrashHarness& h) {
                    // Creates the page in the usual way; the next step replaces its text.
                    h.page({kPageA});
                    // The content is broken as well as the etag being stale. Conflict wins, so the
                    // etag is compared before the page is parsed. The next row has the same
                    // content without an expected etag and reaches the parse error.
                    write_text(h.active_path(kPageA), "not json");
                  },
                  "Conflict", "ETag mismatch"},
        ErrorCase{"move_unparseable_page", "move_page_to_folder", Json{{"pageId", kPageA}, {"position", 0}},
                  [](TrashHarness& h) { write_text(h.active_path(kPageA), "not json"); }, "SerdeError", "Parse page: "},
        ErrorCase{"move_rename_fails", "move_page_to_folder", Json{{"pageId", kPageA}, {"position", 0}},
                  both(active_page, fail_renames()), "IoError", "Rename page file: ",
                  [](TrashHarness& h) { EXPECT_EQ(read_text(h.active_path(kPageA)), TrashHarness::page_text({kPageA})); }},
        ErrorCase{"scan_no_root", "scan_vault_integrity", Json::object(), no_root, "InvalidVault", "No folder selected"},
        ErrorCase{"scan_pages_unreadable", "scan_vault_integrity", Json::object(),
                  [](TrashHarness& h) { file_instead_of_dir(pages_dir(h.root)); }, "IoError",
                  "Read pages directory during integrity scan: "},
        ErrorCase{"scan_folders_unreadable", "scan_vault_integrity", Json::object(),
                  [](TrashHarness& h) { file_instead_of_dir(folders_dir(h.root)); }, "IoError",
                  "Read folders directory during integrity scan: "},
        ErrorCase{"reset_data_dir_unresolved", "reset_local_data", Json::object(),
                  [](TrashHarness& h) { h.app.data_dir_error = "no home"; }, "ResetFailed",
                  "Failed to resolve app data dir: no home",
                  [](TrashHarness& h) { EXPECT_TRUE(fs::exists(h.root)); }},
        ErrorCase{"reveal_missing_paths", "reveal_vault_paths", Json::object(), nullptr, "", ""},
        ErrorCase{"reveal_no_root", "reveal_vault_paths", Json{{"paths", Json::array()}}, no_root, "InvalidVault",
                  "No folder selected"},
        ErrorCase{"reveal_root_unresolvable", "reveal_vault_paths", Json{{"paths", Json::array()}},
                  [](TrashHarness& h) { h.set_vault_root(h.root / "gone"); }, "IoError", "Resolve vault root: "}),
    [](const auto& info) { return info.param.name; });

// Ties the two places where the system text appears: the message is the step's prefix followed by
// exactly what details.error holds.
TEST(CommandErrors, AnIoErrorCarriesTheSystemTextInItsDetails) {
  TrashHarness h;
  h.page({kPageA});
  // Fails every move, which is enough here because a single page is trashed.
  h.ops.move_noreplace = [](const fs::path&, const fs::path&) { return EIO; };
  CallOutcome out = h.call("trash_page", kPageArgs);
  ASSERT_TRUE(out.is_error("IoError"));
  // Read from the answer instead of being written out, since the wording of a system error differs
  // between platforms.
  const std::string text = out.value["details"]["error"];
  EXPECT_EQ(out.message(), "Move page to trash: " + text);
  // EIO is number 5 on Linux and macOS, so the number can be checked where the wording cannot.
  EXPECT_NE(text.find("(os error 5)"), std::string::npos) << text;
}

// An exception differs from a returned error code: it becomes an Internal answer and also leaves
// the lock unusable for later commands.
TEST(CommandErrors, ATrashLockLeftBrokenByAFailingTaskStaysBroken) {
  TrashHarness h;
  // The folder needs a member, because the throwing operation is reached only when a page is
  // moved.
  h.folder(kFolderF);
  h.page({kPageA, kFolderF});
  // An unexpected failure inside the body unwinds while the lock is held.
  h.ops.move_noreplace = [](const fs::path&, const fs::path&) -> int { throw std::runtime_error("disk vanished"); };
  // The exception does not escape the call. It comes back as an error made of the command's name,
  // "task failed" and the exception's own text.
  CallOutcome out = h.call("trash_folder", kFolderArgs);
  ASSERT_TRUE(out.is_error("Internal"));
  EXPECT_EQ(out.message(), "trash_folder task failed: disk vanished");
  EXPECT_EQ(out.value["details"], (Json{{"error", "disk vanished"}}));
  // Puts the real operations back, so the next failure cannot come from the injected throw and
  // must come from the lock.
  h.ops = h.system;
  h.page({kPageB});
  // A different command on an unrelated, healthy page: the broken state belongs to the shared
  // lock, not to one command or folder.
  CallOutcome later = h.call("trash_page", Json{{"id", kPageB}});
  ASSERT_TRUE(later.is_error("Internal"));
  EXPECT_EQ(later.message(), "Trash state unavailable");
  // The lock is checked before any work, so the page has not moved.
  EXPECT_TRUE(fs::exists(h.active_path(kPageB)));
}

}  // namespace
}  // namespace velmor
