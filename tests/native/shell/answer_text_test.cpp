// The exact text of answers and events: records keep their declared key order, content keeps
// its keys in byte order, and floats are written in the project's form. The interface matches
// its own writes by comparing this text, so a reordering is a fault even when the values agree.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_app.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using testing::CommandHarness;
using testing::kPageA;

// Compares the serialized text of command answers and events with literal strings, because parsed
// values would hide a change of key order or number form. Every test builds its own harness, which
// lays out a fresh vault in a temporary directory and makes it the current root. Parts known only
// at run time, such as etags and save times, are taken from the parsed answer and spliced into the
// expected text.
struct AnswerHarness : CommandHarness {
  AnswerHarness() {
    root = temp.path() / "vault";
    // A constructor cannot use ASSERT, so a failed layout is recorded and the test goes on.
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    set_vault_root(root);
  }
  fs::path root;
};

TEST(AnswerText, RecordsKeepTheirOrderAndFloatsTheProjectForm) {
  AnswerHarness h;
  // The attribute keys are given as z, a, m and must come out as a, m, z. The numbers cover a
  // large exponent, a whole float that keeps its ".0", and a fraction.
  PageFile page = testing::sample_page(kPageA, "Plan",
                                       Json{{"type", "doc"}, {"attrs", {{"z", 1e20}, {"a", 100.0}, {"m", 0.5}}}});
  // Setting the layout makes its key appear, which fixes its place between updatedAt and content.
  page.layout = PageLayout{"wide"};
  testing::write_text(h.root / "velmor_pages" / (std::string(kPageA) + ".json"), page_file_pretty_text(page));

  auto read = h.call("read_page", Json{{"id", kPageA}});
  ASSERT_TRUE(read.resolved) << read.text;
  const std::string etag = read.value["etag"];
  EXPECT_EQ(read.text,
            std::string(R"({"page":{"schemaVersion":1,"id":")") + kPageA +
                R"(","title":"Plan","folderId":null,"createdAt":"2024-05-01T10:00:00+00:00",)"
                R"("updatedAt":"2024-05-01T10:00:00+00:00","layout":{"width":"wide"},)"
                R"("content":{"attrs":{"a":100.0,"m":0.5,"z":1e20},"type":"doc"}},"etag":")" +
                etag + R"("})");

  Json changed = page_file_to_json(page);
  changed["title"] = "Plan B";
  // The etag from the read is passed back as the expected one, since the file has not changed in
  // between.
  auto written = h.call("write_page", Json{{"req", {{"page", changed}, {"expectedEtag", etag}}}});
  ASSERT_TRUE(written.resolved) << written.text;
  EXPECT_EQ(written.text, R"({"etag":")" + written.value["etag"].get<std::string>() + R"(","updatedAt":")" +
                              written.value["updatedAt"].get<std::string>() + R"("})");

  auto folder = h.call("create_folder", Json{{"name", "Work"}});
  ASSERT_TRUE(folder.resolved) << folder.text;
  // The id and the creation time are not known beforehand, so the text is checked in two pieces
  // that together fix the order id, name, createdAt.
  EXPECT_TRUE(folder.text.starts_with(R"({"id":")")) << folder.text;
  EXPECT_NE(folder.text.find(R"(","name":"Work","createdAt":")"), std::string::npos) << folder.text;
}

TEST(AnswerText, ErrorRecordsAndPlainRejections) {
  AnswerHarness h;
  // The vault is empty: a well-formed id finds no page, a malformed one is refused as such, and a
  // missing argument is rejected with a plain JSON string, not a record.
  struct Case {
    const char* command;
    Json args;
    const char* text;
  } cases[] = {
      {"read_page", Json{{"id", kPageA}}, R"({"code":"NotFound","message":"Note not found","details":null})"},
      {"read_page", Json{{"id", "not-an-id"}}, R"({"code":"InvalidId","message":"Invalid page id","details":null})"},
      {"read_page", Json::object(), R"("missing required key id for command read_page")"},
  };
  for (const Case& c : cases) {
    auto out = h.call(c.command, c.args);
    ASSERT_FALSE(out.resolved) << c.text;
    if (out.value.is_object())
      EXPECT_EQ(out.text, c.text);
    else
      EXPECT_TRUE(out.text.starts_with("\"")) << out.text;  // a plain text, whatever its wording
  }
}

TEST(AnswerText, EventPayloadsKeepTheirRecordOrder) {
  AnswerHarness h;
  testing::write_text(h.root / "velmor_pages" / (std::string(kPageA) + ".json"),
                      page_file_pretty_text(testing::sample_page(kPageA, "Plan")));
  ASSERT_TRUE(h.call("hydrate_page_metadata", Json{{"pageIds", {kPageA}}}).resolved);
  std::vector<testing::EmittedEvent> events;
  // The event may arrive after the command's answer, so it is polled for, with 500 waits of 10 ms,
  // about 5 seconds, as the limit.
  for (int i = 0; i < 500 && events.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    events = h.app.events();
  }
  ASSERT_EQ(events.size(), 1u);
  // The request names no generation, and the payload carries 0 as its last key.
  EXPECT_EQ(events[0].payload_text,
            std::string(R"({"id":")") + kPageA +
                R"(","title":"Plan","folderId":null,"createdAt":"2024-05-01T10:00:00+00:00",)"
                R"("updatedAt":"2024-05-01T10:00:00+00:00","generation":0})");
}

}  // namespace
}  // namespace velmor
