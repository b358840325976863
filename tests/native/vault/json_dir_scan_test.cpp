// A directory pass reads its files on several threads while the listing goes on: whatever the
// number of files, each is used once, in directory order, with what was read from it; files of
// other names are left out, and ids come from the names in an id pass.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "shell/file_system.h"
#include "support/fake_app.h"
#include "support/recording_file_system.h"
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
          [](const fs::path&, std::string_view, JsonBytes bytes) { return std::string(bytes.bytes); },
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

TEST(JsonDirScan, ReadsEachFileWholeIntoTheThreadsReusedBuffer) {
  // Longer and shorter files in turn, one larger than the buffer's first size: each read gives
  // exactly the file's bytes, with room after them for the parser, whatever the last file left.
  TempDir temp;
  const std::vector<std::size_t> sizes = {5000, 3, 0, 70000, 10, 4096};
  testing::RecordingFileSystem read_through_read_file;  // the seam's default way, through read_file
  for (FileSystem* seam : {static_cast<FileSystem*>(nullptr), static_cast<FileSystem*>(&read_through_read_file)}) {
    SCOPED_TRACE(seam ? "through read_file" : "system");
    set_file_system_for_testing(seam);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      SCOPED_TRACE(sizes[i]);
      std::string text(sizes[i], '\0');
      for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + (k * 7 + i) % 26);
      const fs::path file = temp.path() / fmt::format("f{}.json", i);
      write_text(file, text);
      JsonBytes bytes("");
      ASSERT_EQ(read_into_scan_buffer(file, bytes), 0);
      EXPECT_TRUE(bytes.bytes == text) << "read " << bytes.bytes.size() << " bytes";
      EXPECT_GE(bytes.spare, kJsonParsePadding);
    }
    JsonBytes bytes("");
    EXPECT_EQ(read_into_scan_buffer(temp.path() / "missing.json", bytes), ENOENT);
    trim_scan_buffer();
  }
  set_file_system_for_testing(nullptr);
}

TEST(JsonDirScan, AFailedReadIsTheSeamsReadFile) {
  TempDir temp;
  write_text(temp.path() / "a.json", "{}");
  FaultyFileSystem faulty;
  faulty.arm(1, EIO);
  set_file_system_for_testing(&faulty);
  JsonBytes bytes("");
  const int err = read_into_scan_buffer(temp.path() / "a.json", bytes);
  set_file_system_for_testing(nullptr);
  EXPECT_EQ(err, EIO);
  EXPECT_EQ(faulty.fired_operation(), "read_file");
}

}  // namespace
}  // namespace velmor
