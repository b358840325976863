/*
 * Gives the vault tests fixed ids, sample pages and plain file access. Files are written and read
 * in binary, so bytes and tags can be compared exactly, and the sorted listing and fixed
 * timestamps keep results the same from run to run.
 */
#pragma once
// Small helpers for tests of the vault and order files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.h"
#include "vault/page_file.h"

namespace velmor::testing {

namespace fs = std::filesystem;

// The page ids sort A, B, C by their first character; the page order tests rely on that.
inline constexpr const char* kPageA = "0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b";
inline constexpr const char* kPageB = "1b8e6d3f-2c4e-4f90-8b7c-2d3e4f5a6b7c";
inline constexpr const char* kPageC = "2c9f7e40-3d5f-4a01-9c8d-3e4f5a6b7c8d";
inline constexpr const char* kFolderF = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
inline constexpr const char* kFolderG = "8b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d5e";

inline void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A failed ASSERT returns from this helper only, and the calling test runs on. The parent
  // directory must already exist.
  ASSERT_TRUE(out.good()) << path;
}

// A missing file reads as empty text, not as a failure.
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The file names of a directory, sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing directory gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline Json doc_with_text(const std::string& text) {
  return Json{{"type", "doc"},
              {"content", Json::array({Json{{"type", "title"}, {"content", Json::array({Json{{"type", "text"}, {"text", text}}})}}})}};
}

inline PageFile sample_page(const std::string& id, const std::string& title = "Notes", Json content = nullptr) {
  PageFile page;
  page.id = id;
  page.title = title;
  page.created_at = "2024-05-01T10:00:00+00:00";
  page.updated_at = "2024-05-01T10:00:00+00:00";
  // Only null asks for the default document; an empty object is kept as given.
  page.content = content.is_null() ? doc_with_text(title) : std::move(content);
  return page;
}

}  // namespace velmor::testing
