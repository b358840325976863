// Folder names compared by their key: collapsed white space, full Unicode lower case.
#include <gtest/gtest.h>

#include "vault/folder_names.h"

namespace velmor {
namespace {

TEST(FolderNameKey, CollapsesAndLowerCases) {
  struct Case {
    std::string name, key;
  } cases[] = {
      {"Work", "work"},
      {"  Work \t Notes\n", "work notes"},
      {"WORK\u00a0NOTES", "work notes"},
      {"ΟΔΟΣ", "οδος"},
      {"İzmir", "i\u0307zmir"},
      {"Éclair", "éclair"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_name_key(c.name), c.key) << c.name;
}

FolderNameKeys keys_of(std::initializer_list<const char*> names) {
  FolderNameKeys keys;
  for (const char* n : names) keys.insert(folder_name_key(n));
  return keys;
}

TEST(UniqueFolderName, AddsTheFirstFreeSuffix) {
  struct Case {
    FolderNameKeys taken;
    std::string name, expected;
  } cases[] = {
      {keys_of({}), " \tWork   Notes \n", "Work Notes"},
      {keys_of({"Work"}), "work", "work (1)"},
      {keys_of({"Work", "work (1)"}), "WORK", "WORK (2)"},
      {keys_of({"Work", "Work (1)", "Work (3)"}), "Work", "Work (2)"},
      // A number already at the end is neither read nor raised.
      {keys_of({"Notes (1)"}), "Notes (1)", "Notes (1) (1)"},
      {keys_of({"Notes"}), "Notes (1)", "Notes (1)"},
      // Keys compare after collapsing: the taken key of "a  b" blocks "A B".
      {keys_of({"a  b"}), "A\tB", "A B (1)"},
      {keys_of({"ΟΔΟΣ"}), "οδος", "οδος (1)"},
      {keys_of({"x"}), "   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unique_folder_name(c.name, c.taken), c.expected) << c.name;
}

}  // namespace
}  // namespace velmor
