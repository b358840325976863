// list_folders, create_folder and rename_folder against folder files on disk.
#include <gtest/gtest.h>

#include "listing/vault_fixture.h"

namespace velmor {
namespace {

using namespace velmor::testing;

// Each test puts folder files on disk, runs a command through the harness, and compares both the
// answer and the files left behind. Folder records live one per JSON file; creating and renaming
// read the other files too, because a new name must not clash with one in use. The helpers wrap
// the three commands, and the names they return keep the order or the suffix that the command
// chose.
class Folders : public VaultFixture {
 protected:
  std::vector<std::string> listed_names() {
    auto out = h.call("list_folders");
    EXPECT_TRUE(out.resolved) << out.value.dump();
    std::vector<std::string> names;
    for (const Json& f : out.value) names.push_back(f.at("name"));
    return names;
  }
  // On failure this records the error and returns an empty string, since reading "name" from an
  // error value would throw and end the test early.
  std::string created_name(const std::string& name) {
    auto out = h.call("create_folder", Json{{"name", name}});
    EXPECT_TRUE(out.resolved) << out.value.dump();
    return out.resolved ? out.value.at("name").get<std::string>() : std::string();
  }
  // Counts directory entries of any kind, so a leftover temporary would show up as well as a
  // finished folder file.
  std::size_t folder_files() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folders()), fs::directory_iterator()));
  }
  CallOutcome rename(const std::string& id, const std::string& name) {
    return h.call("rename_folder", Json{{"id", id}, {"name", name}});
  }
};

TEST_F(Folders, ListSortsByLowerCasedNameInCodePointOrder) {
  EXPECT_EQ(listed_names(), std::vector<std::string>{});
  const char* names[] = {"cherry", "Éclair", "a b", "Banana", "Zebra", "apple", "a"};
  int n = 0;
  for (const char* name : names) {
    // Eight hex digits and the fixed 28-character tail make 36 characters, plus one for the
    // closing null. The counter gives each folder its own file name.
    char id[37];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", ++n);
    put_folder(id, name);
  }
  // The space sorts before letters, so "a b" precedes "apple". The lower-cased é is U+00E9, above
  // z at U+007A, so "Éclair" comes last instead of beside the e's.
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"a", "a b", "apple", "Banana", "cherry", "Zebra", "Éclair"}));
}

TEST_F(Folders, ListTakesValidRecordsOfAnyJsonNameUnderTheirStoredIds) {
  put_folder(kFolder1, "kept");
  // The file name need not be a UUID: the listing reports the id stored inside, here inner-id, and
  // not the stem "work".
  put_folder("inner-id", "not uuid named", "work.json");
  // A higher schemaVersion and an unknown key do not spoil a record. Neither appears in the listed
  // result.
  put_file(folders() / "seven.json",
           R"({"schemaVersion":7,"id":"s","name":"seven","createdAt":"a","updatedAt":"b","extra":[1,2]})");
  // This record and the next two are valid JSON but stay out of the listing because of their file
  // names: one goes on after .json, one has the extension in capitals, and one is nothing but
  // ".json".
  put_folder(kFolder2, "temporary", std::string(kFolder2) + ".json.tmp-0f000000-0000-4000-8000-00000000000f");
  put_folder(kIdA, "capitals", std::string(kIdA) + ".JSON");
  put_folder(kIdB, "bare", ".json");
  // Broken: bad JSON, no schemaVersion, schemaVersion as text, a null name, a repeated key.
  put_file(folders() / "broken1.json", "{\"schemaVersion\": 1,");
  put_file(folders() / "broken2.json", R"({"id":"x","name":"no version","createdAt":"a","updatedAt":"b"})");
  put_file(folders() / "broken3.json", R"({"schemaVersion":"1","id":"x","name":"text version","createdAt":"a","updatedAt":"b"})");
  put_file(folders() / "broken4.json", R"({"schemaVersion":1,"id":"x","name":null,"createdAt":"a","updatedAt":"b"})");
  put_file(folders() / "broken5.json",
           R"({"schemaVersion":1,"id":"x","name":"a","name":"b","createdAt":"a","updatedAt":"b"})");

  ::testing::internal::CaptureStderr();
  auto out = h.call("list_folders");
  // The capture must end before the assertion below, which leaves the test on failure and would
  // otherwise leave stderr redirected.
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(out.value, (Json{
                           {{"id", kFolder1}, {"name", "kept"}, {"createdAt", "2024-05-01T10:00:00+00:00"},
                            {"updatedAt", "2024-05-01T10:00:00+00:00"}},
                           {{"id", "inner-id"}, {"name", "not uuid named"}, {"createdAt", "2024-05-01T10:00:00+00:00"},
                            {"updatedAt", "2024-05-01T10:00:00+00:00"}},
                           {{"id", "s"}, {"name", "seven"}, {"createdAt", "a"}, {"updatedAt", "b"}},
                       }));
  for (int i = 1; i <= 5; ++i)
    EXPECT_NE(log.find("[vault] Skipping invalid folder JSON at " + (folders() / ("broken" + std::to_string(i) + ".json")).string() + ": "),
              std::string::npos)
        << i << log;
  // Broken files do not hold their names: "no version" is free.
  EXPECT_EQ(created_name("No Version"), "No Version");
}

TEST_F(Folders, ListingFailuresEndTheCommands) {
  // A directory ending in .json is taken for a folder file but cannot be read as one. Unlike bad
  // JSON, which is skipped with a log line, a read error ends the whole command.
  fs::create_directory(folders() / "dir.json");
  for (auto out : {h.call("list_folders"), h.call("create_folder", Json{{"name", "x"}})}) {
    EXPECT_TRUE(out.is_error("IoError")) << out.value.dump();
    EXPECT_TRUE(out.message().starts_with("Failed to read folder: ")) << out.message();
  }
  // The folder being renamed is readable, yet the rename fails too, because it reads the other
  // folder files to look for name clashes.
  put_folder(kFolder1, "Work");
  auto renamed = rename(kFolder1, "New");
  EXPECT_TRUE(renamed.message().starts_with("Failed to read folder: ")) << renamed.message();

  // With the directory itself gone the message changes, and create_folder does not quietly make
  // the directory again.
  fs::remove_all(folders());
  for (auto out : {h.call("list_folders"), h.call("create_folder", Json{{"name", "x"}})}) {
    EXPECT_TRUE(out.is_error("IoError")) << out.value.dump();
    EXPECT_TRUE(out.message().starts_with("Failed to read folders directory: ")) << out.message();
  }
}

TEST_F(Folders, CreateStoresTheCollapsedUniqueName) {
  auto out = h.call("create_folder", Json{{"name", " \tWork  \t Notes \n"}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  const std::string id = out.value.at("id");
  EXPECT_EQ(out.value.at("name"), "Work Notes");
  EXPECT_EQ(out.value.at("createdAt"), out.value.at("updatedAt"));
  EXPECT_EQ(id.size(), 36u);
  // The stored text is compared byte for byte: two-space indent, this key order and no newline at
  // the end.
  EXPECT_EQ(file_text(folders() / (id + ".json")),
            "{\n  \"schemaVersion\": 1,\n  \"id\": \"" + id + "\",\n  \"name\": \"Work Notes\",\n  \"createdAt\": \"" +
                out.value.at("createdAt").get<std::string>() + "\",\n  \"updatedAt\": \"" +
                out.value.at("updatedAt").get<std::string>() + "\"\n}");
  // Folder writes are not the page order's business.
  EXPECT_FALSE(fs::exists(order_file()));

  // Clashes ignore case but the typed spelling is kept. "work" meets "Work" and takes (1); "WORK"
  // then finds both the plain name and (1) taken and takes (2).
  EXPECT_EQ(created_name("Work"), "Work");
  EXPECT_EQ(created_name("work"), "work (1)");
  EXPECT_EQ(created_name("WORK"), "WORK (2)");
  EXPECT_EQ(created_name("Notes (1)"), "Notes (1)");
  EXPECT_EQ(created_name("Notes (1)"), "Notes (1) (1)");
}

TEST_F(Folders, CreateRefusesBlankNames) {
  // The last entry is a no-break space and an em space, so blank means Unicode white space, not
  // just ASCII.
  for (const char* blank : {"", "   ", "\t\n", "\u00a0\u2003"}) {
    auto out = h.call("create_folder", Json{{"name", blank}});
    EXPECT_TRUE(out.is_error("InvalidName")) << blank;
    EXPECT_EQ(out.message(), "Folder name can't be empty");
  }
  EXPECT_EQ(folder_files(), 0u);
}

TEST_F(Folders, RenameKeepsTheRecordAndRefreshesUpdatedAt) {
  // The stored id differs from the file name and the version is not 1, which shows that a rename
  // finds the file by its name and carries both values over. The old dates make a refreshed
  // updatedAt certain to differ.
  put_file(folders() / (std::string(kFolder1) + ".json"),
           R"({"schemaVersion":7,"id":"inner","name":"Work","createdAt":"2020-01-01T00:00:00+00:00","updatedAt":"2020-01-01T00:00:00+00:00"})");
  put_folder(kFolder2, "Home");

  auto upper = rename(kFolder1, "WORK");
  ASSERT_TRUE(upper.resolved) << upper.value.dump();
  EXPECT_EQ(upper.value.at("name"), "WORK");  // its own name does not block it
  EXPECT_EQ(upper.value.at("id"), "inner");
  EXPECT_EQ(upper.value.at("createdAt"), "2020-01-01T00:00:00+00:00");
  EXPECT_NE(upper.value.at("updatedAt"), "2020-01-01T00:00:00+00:00");

  auto again = rename(kFolder1, "  Work ");
  ASSERT_TRUE(again.resolved);
  EXPECT_EQ(again.value.at("name"), "Work");
  Json stored = Json::parse(file_text(folders() / (std::string(kFolder1) + ".json")));
  EXPECT_EQ(stored.at("schemaVersion"), 7);
  EXPECT_EQ(stored.at("id"), "inner");
  EXPECT_EQ(stored.at("name"), "Work");

  // A clash with another folder is not refused: "Home" is taken, so the new name gets a suffix.
  auto clash = rename(kFolder1, "home");
  ASSERT_TRUE(clash.resolved);
  EXPECT_EQ(clash.value.at("name"), "home (1)");
}

// The change watcher tells the program's own writes by their notices; folder files announce theirs.
TEST_F(Folders, CreateAndRenameAnnounceTheirFolderFile) {
  auto created = h.call("create_folder", Json{{"name", "Work"}});
  ASSERT_TRUE(created.resolved) << created.value.dump();
  const fs::path file = folders() / (created.value.at("id").get<std::string>() + ".json");
  EXPECT_TRUE(h.state->recent_vault_writes.lock()->contains(file));

  put_folder(kFolder1, "Home");
  ASSERT_TRUE(rename(kFolder1, "House").resolved);
  EXPECT_TRUE(h.state->recent_vault_writes.lock()->contains(folders() / (std::string(kFolder1) + ".json")));
}

TEST_F(Folders, RenameRefusals) {
  put_folder(kFolder1, "Work");
  put_file(folders() / (std::string(kFolder2) + ".json"), "{broken");
  struct Case {
    std::string id, name;
    const char* code;
    const char* message_start;
  } cases[] = {
      {"work", "x", "InvalidId", "Invalid folder id"},
      {kIdA, "x", "NotFound", "Folder not found"},
      {kIdA, "  ", "NotFound", "Folder not found"},  // the folder is looked for before the name
      {kFolder2, "x", "SerdeError", "Parse folder: "},
      {kFolder1, " \t", "InvalidName", "Folder name can't be empty"},
  };
  for (const auto& c : cases) {
    auto out = rename(c.id, c.name);
    EXPECT_TRUE(out.is_error(c.code)) << c.id << " " << out.value.dump();
    EXPECT_TRUE(out.message().starts_with(c.message_start)) << out.message();
  }
  // A refused rename writes nothing, so even the broken file keeps its text.
  EXPECT_EQ(Json::parse(file_text(folders() / (std::string(kFolder1) + ".json"))).at("name"), "Work");
  EXPECT_EQ(file_text(folders() / (std::string(kFolder2) + ".json")), "{broken");
}

}  // namespace
}  // namespace velmor
