// A directory pass reads its files on several threads while the listing goes on: whatever the
// number of files, each is used once, in directory order, with what was read from it; files of
// other names are left out, and ids come from the names in an id pass.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/fake_app.h"
#include "vault/json_dir_scan.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

using testing::TempDir;
using testing::write_text;

std::vector<std::string> listed_order(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(JsonDirScan, UsesEveryFileOnceInDirectoryOrder) {
  for (const std::size_t files : {0u, 5u, 40u, 64u, 65u, 300u}) {
    SCOPED_TRACE(files);
    TempDir temp;
    const fs::path dir = temp.path() / "pages";
    fs::create_directories(dir);
    for (std::size_t i = 0; i < files; ++i) {
      const std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", static_cast<std::uint32_t>(i * 2654435761u));
      write_text(dir / (id + ".json"), id);
    }
    write_text(dir / "notes.txt", "not a page");
    write_text(dir / "draft.json", "draft.json");

    for (const JsonDirNames names : {JsonDirNames::any_json, JsonDirNames::id_files}) {
      std::vector<std::string> expected;
      for (const std::string& name : listed_order(dir))
        if (name != "notes.txt" && (names == JsonDirNames::any_json || name != "draft.json")) expected.push_back(name);
      std::vector<std::string> used;
      Status scanned = scan_json_files_parallel<std::string>(
          dir, kPageDirTexts, names,
          [](const fs::path&, std::string_view, const std::string& bytes) { return bytes; },
          [&](const fs::path& path, std::string_view file_id, std::string& bytes) -> Status {
            const std::string name = path.filename().string();
            used.push_back(name);
            EXPECT_EQ(bytes, name == "draft.json" ? name : path.stem().string());
            EXPECT_EQ(file_id, names == JsonDirNames::id_files ? path.stem().string() : "");
            return ok_status();
          });
      ASSERT_TRUE(scanned);
      EXPECT_EQ(used, expected);
    }
  }
}

}  // namespace
}  // namespace velmor
