/*
 * Puts raw text into the page-order and trash-order files of a temporary vault and checks what the
 * readers make of it: a status, an order and the line logged to stderr. The write tests go the
 * other way, comparing the exact bytes on disk and the record of recent writes that is passed
 * along. The reads are repeated while a parse memo is alive, which must not change their answers.
 * The last test feeds the same JSON shapes to the converter for command arguments, where bad input
 * throws instead of giving a status.
 */
#include <gtest/gtest.h>

#include "order/page_order.h"
#include "support/fake_app.h"
#include "support/recorded_writes.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The vault layout is made in the constructor body, which is after temp is initialised, so root()
// is already usable there. A failed EXPECT in a constructor records the failure and lets the test
// go on.
struct OrderVault {
  OrderVault() { EXPECT_TRUE(ensure_vault_layout(root()).ok()); }
  fs::path root() const { return temp.path(); }
  TempDir temp;
  testing::RecordedWrites recent;
};

// The order is compared for failed reads too, so {} in a failing case demands that an empty order
// comes back.
struct ReadCase {
  const char* name;
  std::optional<std::string> file;  // none: no file
  OrderParseStatus status;
  PageOrder order;
  bool logs;
};

class OrderPageOrderRead : public ::testing::TestWithParam<ReadCase> {};

// Stderr is captured around the read alone. GoogleTest allows one stderr capture at a time, so
// this one has to end before a caller starts another.
void expect_read_as(const ReadCase& c, const fs::path& root, std::string_view how) {
  ::testing::internal::CaptureStderr();
  PageOrderRead read = read_page_order_from_disk(root);
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read.status, c.status) << how;
  EXPECT_EQ(read.order, c.order) << how;
  if (c.logs) {
    // The rest of the line is the parser's own wording, so only the fixed start and the closing
    // newline are pinned.
    EXPECT_TRUE(logged.starts_with("[order] Failed to parse page-order.json, using empty default: ")) << how << logged;
    EXPECT_TRUE(logged.ends_with("\n")) << how;
  } else {
    EXPECT_EQ(logged, "") << how;
  }
}

TEST_P(OrderPageOrderRead, ReadsWithAStatusAndNeverFails) {
  const ReadCase& c = GetParam();
  OrderVault v;
  if (c.file) write_text(page_order_path(v.root()), *c.file);
  expect_read_as(c, v.root(), "alone");

  // An upkeep's memo answers as the reader does: after another file's parse, and again for the
  // same bytes.
  OrderParseMemo memo;
  // This document equals no order in the table, so a memo that answered with stale content would
  // show up as a wrong order.
  write_text(page_order_path(v.root()), R"({"root": ["z"], "folders": {"f": ["y"]}})");
  EXPECT_EQ(read_page_order_from_disk(v.root()).order, (PageOrder{{"z"}, {{"f", {"y"}}}}));
  // A case without a file needs the "z" document removed, or the next read would parse it instead
  // of reporting FileNotFound.
  if (c.file) write_text(page_order_path(v.root()), *c.file);
  else fs::remove(page_order_path(v.root()));
  expect_read_as(c, v.root(), "first read with a memo");
  // The same expectations hold for unchanged bytes, log line included: a damaged file must log its
  // failure again on the repeated read.
  expect_read_as(c, v.root(), "second read with a memo");
}

// An object needs "root" and may leave out "folders"; an array holds the root list and,
// optionally, the folders as its second element. A null counts as a wrong type, not as absent. An
// empty file is Unparseable without a log line, while a single newline is Unparseable with one.
INSTANTIATE_TEST_SUITE_P(
    Order, OrderPageOrderRead,
    ::testing::Values(
        ReadCase{"missing", std::nullopt, OrderParseStatus::FileNotFound, {}, false},
        ReadCase{"empty file", "", OrderParseStatus::Unparseable, {}, false},
        ReadCase{"only a newline", "\n", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"root without folders", R"({"root": ["a", "b"]})", OrderParseStatus::Parsed, {{"a", "b"}, {}}, false},
        ReadCase{"folders without root", R"({"folders": {}})", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"extra member", R"({"root": [], "folders": {"f": ["a"]}, "v": [1]})", OrderParseStatus::Parsed,
                 {{}, {{"f", {"a"}}}}, false},
        ReadCase{"root twice", R"({"root": [], "root": ["a"]})", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"folder key twice keeps the last", R"({"root": [], "folders": {"f": ["a"], "f": ["b"]}})",
                 OrderParseStatus::Parsed, {{}, {{"f", {"b"}}}}, false},
        ReadCase{"array of two", R"([["a"], {"f": ["b"]}])", OrderParseStatus::Parsed, {{"a"}, {{"f", {"b"}}}}, false},
        ReadCase{"array of one", R"([["a"]])", OrderParseStatus::Parsed, {{"a"}, {}}, false},
        ReadCase{"empty array", "[]", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"array of three", R"([[], {}, 1])", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"number in root", R"({"root": [1]})", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"null root", R"({"root": null})", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"null folders", R"({"root": [], "folders": null})", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"second document", R"({"root": []} {"root": []})", OrderParseStatus::Unparseable, {}, true},
        ReadCase{"trailing white space", "{\"root\": []}\n\n", OrderParseStatus::Parsed, {}, false},
        ReadCase{"a string", R"("root")", OrderParseStatus::Unparseable, {}, true}),
    [](const auto& info) {
      // GoogleTest parameter names may hold only letters, digits and underscores, so "root without
      // folders" becomes "root_without_folders". Two case names must still differ after this
      // replacement, since duplicate names are rejected.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Something exists at the path, so the status is Unparseable and not FileNotFound, with the same
// silence as for an empty file.
TEST(OrderPageOrderReadFile, ADirectoryInThePlaceOfTheFileIsUnparseableAndQuiet) {
  OrderVault v;
  fs::create_directory(page_order_path(v.root()));
  ::testing::internal::CaptureStderr();
  PageOrderRead read = read_page_order_from_disk(v.root());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read.status, OrderParseStatus::Unparseable);
}

// Both passes of the loop expect identical results, so the memo may save work but must not alter a
// status, a list or a log line.
TEST(OrderTrashOrderRead, AcceptsOnlyAnArrayOfStrings) {
  for (bool memo_alive : {false, true}) {
    SCOPED_TRACE(memo_alive ? "with a memo" : "alone");
    // The memo is not handed to the reader; its being alive is what matters. The optional lets the
    // loop decide that at run time, and the memo ends with its pass.
    std::optional<OrderParseMemo> memo;
    if (memo_alive) memo.emplace();
    OrderVault v;
    EXPECT_EQ(read_trash_order_from_disk(v.root()).status, OrderParseStatus::FileNotFound);
    write_text(trash_page_order_path(v.root()), R"(["b", "a"])");
    SimpleOrderRead read = read_trash_order_from_disk(v.root());
    EXPECT_EQ(read.status, OrderParseStatus::Parsed);
    EXPECT_EQ(read.ids, (IdList{"b", "a"}));

    // An object is valid JSON but not an array, so it must be reported and must leave no ids from
    // the earlier good read.
    write_text(trash_page_order_path(v.root()), "{}");
    ::testing::internal::CaptureStderr();
    read = read_trash_order_from_disk(v.root());
    std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.status, OrderParseStatus::Unparseable);
    EXPECT_TRUE(read.ids.empty());
    EXPECT_TRUE(logged.starts_with("[order] Failed to parse order file \"" + trash_page_order_path(v.root()).string() +
                                   "\", using empty default: "))
        << logged;
    // These bytes parsed before the failure. Going back to them checks that the failed parse does
    // not linger.
    write_text(trash_page_order_path(v.root()), R"(["b", "a"])");
    EXPECT_EQ(read_trash_order_from_disk(v.root()).ids, (IdList{"b", "a"}));
    write_text(trash_page_order_path(v.root()), R"(["a"])");
    EXPECT_EQ(read_trash_order_from_disk(v.root()).ids, (IdList{"a"})) << "new bytes are parsed anew";
    EXPECT_EQ(read_trash_order_from_disk(v.root()).ids, (IdList{"a"}));
  }
}

// Empty containers stay on one line and no newline ends the file.
TEST(OrderWrite, EmptyOrdersHaveTheirExactText) {
  OrderVault v;
  ASSERT_TRUE(write_page_order_to_disk(v.root(), PageOrder{}, v.recent).ok());
  EXPECT_EQ(read_text(page_order_path(v.root())), "{\n  \"root\": [],\n  \"folders\": {}\n}");
  ASSERT_TRUE(write_trash_order_to_disk(v.root(), {}, v.recent).ok());
  EXPECT_EQ(read_text(trash_page_order_path(v.root())), "[]");
  // Two writes to two different paths leave two records.
  EXPECT_EQ(v.recent.lock()->size(), 2u);
}

TEST(OrderWrite, WritesPrettyTextThatReadsBack) {
  OrderVault v;
  // Folder g is given before f, but the expected text below lists f first: folder keys come out
  // sorted. The empty list of g is written too and survives the read back.
  PageOrder order{{"a", "b"}, {{"g", {}}, {"f", {"c"}}}};
  ASSERT_TRUE(write_page_order_to_disk(v.root(), order, v.recent).ok());
  EXPECT_EQ(read_text(page_order_path(v.root())),
            "{\n  \"root\": [\n    \"a\",\n    \"b\"\n  ],\n  \"folders\": {\n    \"f\": [\n      \"c\"\n    ],\n"
            "    \"g\": []\n  }\n}");
  EXPECT_EQ(read_page_order_from_disk(v.root()).order, order);
  ASSERT_TRUE(write_trash_order_to_disk(v.root(), {"x", "y"}, v.recent).ok());
  EXPECT_EQ(read_text(trash_page_order_path(v.root())), "[\n  \"x\",\n  \"y\"\n]");
}

// A bare TempDir is used in place of OrderVault, so the directory for the order file is not there
// and creating the temp file fails.
TEST(OrderWrite, WithoutAppDirectoryFailsAndWithdrawsTheRecord) {
  TempDir t;
  testing::RecordedWrites recent;
  auto written = write_page_order_to_disk(t.path(), PageOrder{}, recent);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, "IoError");
  EXPECT_TRUE(written.error().message.starts_with("Create temp file: ")) << written.error().message;
  // A record left behind would announce a write that did not happen.
  EXPECT_TRUE(recent.lock()->empty());
  EXPECT_FALSE(fs::exists(page_order_path(t.path())));
}

// Unknown members are ignored, a one-element array is a root list, and a missing "root" or a null
// id throws.
TEST(OrderCommandArgument, FollowsTheFileRules) {
  EXPECT_EQ(page_order_from_json(Json::parse(R"({"root": ["a"], "folders": {"f": ["b"]}, "x": 1})")),
            (PageOrder{{"a"}, {{"f", {"b"}}}}));
  EXPECT_EQ(page_order_from_json(Json::parse(R"([["a"]])")), (PageOrder{{"a"}, {}}));
  EXPECT_THROW(page_order_from_json(Json::parse(R"({"folders": {}})")), std::exception);
  EXPECT_THROW(page_order_from_json(Json::parse(R"({"root": [null]})")), std::exception);
  // On the way out "folders" is present even when empty, although input may omit it.
  EXPECT_EQ(testing::plain_json(page_order_to_json(PageOrder{{"a"}, {}})), Json::parse(R"({"root": ["a"], "folders": {}})"));
}

}  // namespace
}  // namespace velmor
