/*
 * Checks how pages are turned into stored text and back. Pages come from literal JSON or from
 * request values, are written again and compared byte for byte, so the expected strings fix key
 * order, indentation, number forms and escapes. Other tests give the reader missing, repeated or
 * wrongly typed members and look for a part of the error text. Stored text and already parsed
 * values enter through different functions but must obey the same rules. Nothing here touches the
 * disk.
 */
#include <gtest/gtest.h>

#include "json/json_reader.h"
#include "shell/command_args.h"
#include "vault/page_file.h"
#include "vault_test_util.h"

namespace velmor {
namespace {

// A stored page as the program writes it: declared key order, content keys sorted, floats
// with a fraction, empty containers on one line, non-ASCII raw, controls escaped.
const char* const kStoredPage = R"({
  "schemaVersion": 1,
  "id": "0a7f5c2e-1b3d-4e8f-9a6b-1c2d3e4f5a6b",
  "title": "Caf)"
                                "\xC3\xA9"
                                R"(\tnotes \"quoted\" \\ /",
  "folderId": null,
  "createdAt": "2024-05-01T10:00:00+00:00",
  "updatedAt": "2024-05-01T10:00:00.123+00:00",
  "content": {
    "attrs": {},
    "content": [
      {
        "marks": [],
        "size": 100.0,
        "text": "line\nbreak\u0001",
        "type": "text"
      },
      {
        "big": 1e20,
        "count": 2,
        "neg": -7,
        "small": 0.5
      }
    ],
    "type": "doc"
  }
})";

TEST(VaultPageFileText, ReadAndWrittenAgainGivesTheSameBytes) {
  PageFile page = read_page_file(kStoredPage);
  EXPECT_EQ(page.title, "Caf\xC3\xA9\tnotes \"quoted\" \\ /");
  EXPECT_FALSE(page.folder_id);
  EXPECT_FALSE(page.layout);
  // 100.0 must stay a float in memory; held as an integer it would be written back as 100 and the
  // bytes would differ.
  EXPECT_TRUE(page.content["content"][0]["size"].is_number_float());
  EXPECT_EQ(page_file_pretty_text(page), kStoredPage);
  EXPECT_EQ(page_file_pretty_text(read_page_file(page_file_pretty_text(page))), kStoredPage);
}

// The page's own members keep their declared order, while keys inside content are sorted: the
// input has type before content, and the output has them the other way round.
TEST(VaultPageFileText, SortsContentKeysAndOmitsAnAbsentLayout) {
  PageFile page = testing::sample_page(testing::kPageA, "T", Json::parse(R"({"type": "doc", "content": []})"));
  page.folder_id = testing::kFolderF;
  EXPECT_EQ(page_file_pretty_text(page), std::string("{\n"
                                                     "  \"schemaVersion\": 1,\n"
                                                     "  \"id\": \"") +
                                             testing::kPageA +
                                             "\",\n"
                                             "  \"title\": \"T\",\n"
                                             "  \"folderId\": \"" +
                                             testing::kFolderF +
                                             "\",\n"
                                             "  \"createdAt\": \"2024-05-01T10:00:00+00:00\",\n"
                                             "  \"updatedAt\": \"2024-05-01T10:00:00+00:00\",\n"
                                             "  \"content\": {\n"
                                             "    \"content\": [],\n"
                                             "    \"type\": \"doc\"\n"
                                             "  }\n"
                                             "}");
  // A layout that is present but has no width is still written, as an empty object just before
  // content. Only an absent layout leaves the key out.
  page.layout = PageLayout{};
  EXPECT_NE(page_file_pretty_text(page).find("\n  \"layout\": {},\n  \"content\""), std::string::npos);
  page.layout->width = "wide";
  EXPECT_NE(page_file_pretty_text(page).find("\n  \"layout\": {\n    \"width\": \"wide\"\n  },\n"), std::string::npos);
  // The compact form has no spaces or line breaks. Forty characters end inside the id, so this
  // covers just the first two members.
  EXPECT_EQ(page_file_compact_text(page).substr(0, 40), "{\"schemaVersion\":1,\"id\":\"0a7f5c2e-1b3d-4");
}

// Builds a page text with the required members except content. The argument must be empty or start
// with a comma, because it is pasted in before the closing brace; an empty one gives a page that
// lacks content.
std::string page_text(const std::string& members) {
  return std::string(R"({"schemaVersion": 1, "id": "x", "title": "t", "createdAt": "c", "updatedAt": "u")") + members + "}";
}

// A save's content as the page sends it, through the argument reader, into the stored text.
TEST(VaultPageFileText, SavedContentIsWrittenByTheStoredFileRules) {
  // The text before the content value, the same in each case. folderId appears as null although
  // the request does not send it.
  const std::string head = "{\n  \"schemaVersion\": 1,\n  \"id\": \"x\",\n"
                           "  \"title\": \"T\",\n  \"folderId\": null,\n  \"createdAt\": \"c\",\n  \"updatedAt\": \"u\",\n"
                           "  \"content\": ";
  struct Case {
    const char* what;
    std::string content;   // as sent
    std::string written;   // the stored text after "content": (each line indented by the page)
  };
  const Case cases[] = {
      {"floats", R"([100.0, 1e20, 1E-7, -0.0, 0.1, 5e-324, 1.7976931348623157e308, 123456789012345678.0])",
       "[\n    100.0,\n    1e20,\n    1e-7,\n    -0.0,\n    0.1,\n    5e-324,\n    1.7976931348623157e308,\n"
       "    1.2345678901234568e17\n  ]"},
      {"integers at their bounds", R"([18446744073709551615, -9223372036854775808, 0, -1])",
       "[\n    18446744073709551615,\n    -9223372036854775808,\n    0,\n    -1\n  ]"},
      {"escapes", R"({"t": "\"\\\/\b\f\n\r\t\u0001\u001f\u007f\u00e9\ud83d\ude00 long enough to pass eight bytes"})",
       "{\n    \"t\": \"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\xF0\x9F\x98\x80 long enough to pass eight bytes\"\n  }"},
      {"a repeated content key keeps its last value", R"({"b": 1, "a": 2, "b": 3})",
       "{\n    \"a\": 2,\n    \"b\": 3\n  }"},
      {"keys in byte order", R"({"\u00e9": 1, "b": 2, "B": 3, "a\"": 4})",
       "{\n    \"B\": 3,\n    \"a\\\"\": 4,\n    \"b\": 2,\n    \"\xC3\xA9\": 1\n  }"},
  };
  for (const Case& c : cases) {
    // The page is wrapped as the command receives it, so the content passes the argument reader
    // and the request reader before it is written.
    auto parsed = parse_args_text(R"({"req": {"page": )" + page_text(", \"content\": " + c.content) + "}}");
    ASSERT_TRUE(std::holds_alternative<ParsedArgs>(parsed)) << c.what;
    Json args = std::move(std::get<ParsedArgs>(parsed).object);
    PageFile page = write_page_request_from_json(std::move(args["req"])).page;
    // The request sent the title "t"; the fields are set to the values in head so that only the
    // content can make the texts differ.
    page.title = "T";
    page.created_at = "c";
    page.updated_at = "u";
    EXPECT_EQ(page_file_pretty_text(page), head + c.written + "\n}") << c.what;
  }

  // As deep as a page may be (the argument object and its request are two levels above it).
  std::string deep_content, deep_written;
  // The argument object, the request and the page object use three levels, and the nested arrays
  // take all that remain.
  const int levels = kMaxArgsDepth - 3;
  // Two levels would give ["x", ["x", 1.0]]. The string before each inner array makes the writer
  // place a comma and a line break at each depth.
  for (int i = 0; i < levels; ++i) deep_content += "[\"x\", ";
  deep_content += "1.0";
  for (int i = 0; i < levels; ++i) deep_content += "]";
  // The content key sits at two spaces, so the elements of the outermost array (i = 0) are
  // indented by four and each further level by two more.
  for (int i = 0; i < levels; ++i) deep_written += "[\n" + std::string(2 * (i + 2), ' ') + "\"x\",\n" + std::string(2 * (i + 2), ' ');
  deep_written += "1.0";
  // The brackets close from the inside out. Each stands two spaces left of its elements, so the
  // last one is back at two spaces.
  for (int i = levels - 1; i >= 0; --i) deep_written += "\n" + std::string(2 * (i + 1), ' ') + "]";
  auto parsed = parse_args_text(R"({"req": {"page": )" + page_text(", \"content\": " + deep_content) + "}}");
  ASSERT_TRUE(std::holds_alternative<ParsedArgs>(parsed));
  PageFile page = write_page_request_from_json(std::move(std::get<ParsedArgs>(parsed).object["req"])).page;
  page.title = "T";
  page.created_at = "c";
  page.updated_at = "u";
  EXPECT_EQ(page_file_pretty_text(page), head + deep_written + "\n}");
}

// A null folderId, layout or width reads the same as a missing one. An empty layout still counts
// as present, which is why has_layout and width are checked apart.
TEST(VaultPageFileRead, OptionalMembersAndTheirAbsence) {
  struct Case {
    const char* members;
    bool has_layout;
    std::optional<std::string> width;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {R"(, "content": null)", false, std::nullopt, std::nullopt},
      {R"(, "folderId": null, "layout": null, "content": {})", false, std::nullopt, std::nullopt},
      {R"(, "layout": {}, "content": {})", true, std::nullopt, std::nullopt},
      {R"(, "layout": {"width": null, "other": 1}, "content": {})", true, std::nullopt, std::nullopt},
      {R"(, "layout": {"width": "wide"}, "folderId": "f", "content": {})", true, "wide", "f"},
      {R"(, "future": {"x": [1]}, "content": {})", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    PageFile page = read_page_file(page_text(c.members));
    EXPECT_EQ(page.layout.has_value(), c.has_layout) << c.members;
    EXPECT_EQ(effective_width(page), c.width) << c.members;
    EXPECT_EQ(page.folder_id, c.folder) << c.members;
  }
  // The next write holds folderId null and drops unknown keys.
  std::string rewritten = page_file_pretty_text(read_page_file(page_text(R"(, "future": 1, "content": null)")));
  // folderId is written even when the input had none, unlike layout, which is left out when
  // absent.
  EXPECT_NE(rewritten.find("\"folderId\": null"), std::string::npos);
  EXPECT_EQ(rewritten.find("future"), std::string::npos);
  // Null is a valid content value and is kept, whereas a missing content member is refused. The
  // text ends at the closing brace without a final line break.
  EXPECT_TRUE(rewritten.ends_with("\"content\": null\n}"));
}

// Each text must be refused with an error that names the cause. A repeated member is an error in
// the page and in its layout, although a repeated key inside content just keeps its last value.
TEST(VaultPageFileRead, RefusesBrokenPages) {
  struct Case {
    std::string text;
    const char* error_part;
  };
  // The version must be written as a non-negative integer, so "1", 1.0 and -1 all fail. A null
  // title fails too, because only optional members accept null. In the case ending in x, the page
  // object closes before the x, so the error comes from the text left over behind it.
  const Case cases[] = {
      {R"({"id": "x", "title": "t", "createdAt": "c", "updatedAt": "u", "content": {}})", "missing field `schemaVersion`"},
      {page_text(""), "missing field `content`"},
      {page_text(R"(, "content": {}, "title": "again")"), "duplicate field `title`"},
      {page_text(R"(, "layout": {"width": "a", "width": "b"}, "content": {})"), "duplicate field `width`"},
      {R"({"schemaVersion": "1", "id": "x", "title": "t", "createdAt": "c", "updatedAt": "u", "content": {}})", "expected u32"},
      {R"({"schemaVersion": 1.0, "id": "x", "title": "t", "createdAt": "c", "updatedAt": "u", "content": {}})", "expected u32"},
      {R"({"schemaVersion": -1, "id": "x", "title": "t", "createdAt": "c", "updatedAt": "u", "content": {}})", "expected u32"},
      {R"({"schemaVersion": 1, "id": "x", "title": null, "createdAt": "c", "updatedAt": "u", "content": {}})", "expected a string"},
      {page_text(R"(, "folderId": 3, "content": {})"), "expected a string"},
      {page_text(R"(, "layout": "wide", "content": {})"), "expected struct PageLayout"},
      {page_text(R"(, "content": {}} x)"), "line 1"},
      {"[1]", "expected struct PageFile"},
  };
  for (const Case& c : cases) {
    // Only JsonReadError is caught; an exception of another type escapes and fails the test.
    try {
      read_page_file(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const JsonReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << c.text << "\n" << e.what();
    }
  }
}

// The version is carried through rather than checked against a known one, so writing a page with
// version 7 does not turn it into 1. White space after the closing brace is accepted, while other
// text there is an error.
TEST(VaultPageFileRead, KeepsAnySchemaVersionAndTrailingWhiteSpace) {
  PageFile page =
      read_page_file(R"({"schemaVersion": 7, "id": "x", "title": "t", "createdAt": "c", "updatedAt": "u", "content": []})"
                     "\n  \t");
  EXPECT_EQ(page.schema_version, 7u);
  EXPECT_NE(page_file_pretty_text(page).find("\"schemaVersion\": 7,"), std::string::npos);
}

TEST(VaultPageFileRead, ArgumentValuesFollowTheSameRules) {
  // This value is parsed before the page reader sees it, so the reader works on a finished JSON
  // tree and not on text.
  Json value = Json::parse(page_text(R"(, "content": {"n": 1.0}, "extra": true)"));
  PageFile page = page_file_from_json(value);
  EXPECT_TRUE(page.content["n"].is_number_float());
  value.erase("content");
  EXPECT_THROW(page_file_from_json(value), JsonReadError);

  // A null expectedEtag means the same as none: the request carries no tag. Any other value must
  // be a string, as the 5 below shows.
  Json request = {{"page", Json::parse(page_text(R"(, "content": null)"))}, {"expectedEtag", nullptr}};
  EXPECT_FALSE(write_page_request_from_json(request).expected_etag);
  request["expectedEtag"] = "abc";
  EXPECT_EQ(write_page_request_from_json(request).expected_etag, "abc");
  request["expectedEtag"] = 5;
  EXPECT_THROW(write_page_request_from_json(request), JsonReadError);
  EXPECT_THROW(write_page_request_from_json(Json::object()), JsonReadError);

  // The loop wraps an empty array 200 times, giving 201 levels. The value never went through the
  // text parser, so the page reader itself has to apply a depth limit.
  Json deep = Json::array();
  for (int i = 0; i < 200; ++i) deep = Json::array({deep});
  Json deep_page = Json::parse(page_text(R"(, "content": null)"));
  deep_page["content"] = deep;
  EXPECT_THROW(page_file_from_json(deep_page), JsonReadError);
}

}  // namespace
}  // namespace velmor
