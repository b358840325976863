// The image health scan through its command: the reasons, one issue per page, asset and
// extension, figures at any depth, the trash on request, and the order of the list.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "assets/image_refs.h"
#include "assets/image_upkeep_fixtures.h"

namespace velmor {
namespace {

using namespace testing;

// Checks the scan_image_health command end to end: a test fills a small vault through
// UpkeepHarness with pages, blobs and metadata, calls the command by name and compares the JSON
// array it returns, where an empty array means nothing was found. The files must be on disk before
// the call, since the scan reads them from there. Table tests build a new harness for each row, so
// no row sees another's files. The last test leaves the command out and calls read_page_image_refs
// on page bytes directly.
struct ReasonCase {
  const char* name;
  Json figure;
  std::vector<std::string> blobs;  // "<id>.<ext>" names present in the store
  std::string reason;              // "" for a healthy figure
  std::string asset_id;
  std::string ext;
  std::string blob_bytes = "";     // "" for a small picture that decodes
};

// The rows fix the order of the checks. A bmp figure without an id is InvalidImageRef, so the
// reference is judged before the extension; a bmp figure whose blob exists is still
// InvalidImageExt, so the extension is judged before the store is looked at.
TEST(ScanImageHealth, ReportsTheFirstReasonThatApplies) {
  const std::string a = asset_id('a');
  // Ids and extensions are normalised before the lookup: " JPEG " is trimmed, lower-cased and
  // turned into jpg, so the padded row finds the .jpg blob. A png reference with just a .jpg blob
  // in the store stays MissingBlob, as the other extension is not accepted in its place.
  const std::vector<ReasonCase> cases = {
      {"no attrs", Json{{"type", "imageFigure"}}, {}, "InvalidImageRef", "", ""},
      {"attrs not an object", Json{{"type", "imageFigure"}, {"attrs", "x"}}, {}, "InvalidImageRef", "", ""},
      {"non-string id", figure(Json{{"assetId", 7}, {"ext", "png"}}), {}, "InvalidImageRef", "", "png"},
      {"empty ext", figure(a, "  "), {}, "InvalidImageRef", a, ""},
      {"bmp with an id", figure(a, "bmp"), {a + ".bmp"}, "InvalidImageExt", a, "bmp"},
      {"bmp without an id", figure("", "bmp"), {}, "InvalidImageRef", "", "bmp"},
      {"missing blob", figure(a, "png"), {}, "MissingBlob", a, "png"},
      {"padded id and JPEG", figure(" " + a + " ", " JPEG "), {a + ".jpg"}, "", a, "jpg"},
      {"blob of another ext", figure(a, "png"), {a + ".jpg"}, "MissingBlob", a, "png"},
      {"type is case-sensitive", Json{{"type", "ImageFigure"}, {"attrs", Json::object()}}, {}, "", "", ""},
      {"blob is no picture", figure(a, "png"), {a + ".png"}, "UndecodableImage", a, "png", "image bytes"},
      {"blob is a header only", figure(a, "png"), {a + ".png"}, "UndecodableImage", a, "png", png_header_only(4000, 3000)},
      {"blob cut short", figure(a, "jpg"), {a + ".jpg"}, "UndecodableImage", a, "jpg", make_jpeg({300, 200}).substr(0, 400)},
      {"blob is a folder", figure(a, "gif"), {a + ".gif/"}, "UndecodableImage", a, "gif"},
  };
  for (const auto& c : cases) {
    UpkeepHarness h;
    for (const auto& name : c.blobs) {
      fs::create_directories(h.blobs());
      // A trailing slash makes a folder of that name, which exists as a path but cannot be
      // decoded. Empty blob_bytes give the small PNG whatever the extension, so the padded JPEG
      // row also shows that PNG bytes under a .jpg name count as healthy.
      if (name.ends_with("/")) fs::create_directories(h.blobs() / name);
      else write_text(h.blobs() / name, c.blob_bytes.empty() ? UpkeepHarness::small_picture() : c.blob_bytes);
    }
    write_page_in(h.pages(), kPageA, "Page", doc_of(Json::array({c.figure})));
    auto out = h.call("scan_image_health", Json::object());
    ASSERT_TRUE(out.resolved) << c.name << out.text;
    if (c.reason.empty()) {
      EXPECT_EQ(out.value, Json::array()) << c.name;
      continue;
    }
    ASSERT_EQ(out.value.size(), 1u) << c.name << out.text;
    const Json& issue = out.value[0];
    EXPECT_EQ(issue["reason"], c.reason) << c.name;
    EXPECT_EQ(issue["assetId"], c.asset_id) << c.name;
    EXPECT_EQ(issue["ext"], c.ext) << c.name;
  }
}

// A blob found good is not decoded again by later scans while its file is unchanged; one
// rewritten since (a partial copy from another machine) is decoded again and reported, and once
// whole again is no longer.
TEST(ScanImageHealth, ABlobDamagedAfterAScanIsFoundByTheNext) {
  UpkeepHarness h;
  const std::string a = asset_id('a');
  const fs::path blob = h.blob(a, "jpg");
  const std::string whole = make_jpeg({300, 200});
  write_text(blob, whole);
  write_page_in(h.pages(), kPageA, "Page", doc_of(Json::array({figure(a, "jpg")})));
  auto reasons = [&] {
    auto out = h.call("scan_image_health", Json::object());
    EXPECT_TRUE(out.resolved) << out.text;
    std::vector<std::string> got;
    for (const Json& issue : out.value) got.push_back(issue["reason"].get<std::string>());
    return got;
  };
  EXPECT_EQ(reasons(), std::vector<std::string>{});
  EXPECT_EQ(reasons(), std::vector<std::string>{});
  // Losing the last 200 bytes leaves the start of the JPEG whole, so the damage shows in the
  // decoding and not in the header. The file size changes as well as the content.
  write_text(blob, whole.substr(0, whole.size() - 200));
  EXPECT_EQ(reasons(), std::vector<std::string>{"UndecodableImage"});
  write_text(blob, whole);
  EXPECT_EQ(reasons(), std::vector<std::string>{});
}

TEST(ScanImageHealth, IssueRecordHasItsKeysInOrder) {
  UpkeepHarness h;
  // The file is called other-name.json while the page inside has id kPageA, which shows where the
  // fields come from: pageId from the page's content, pagePath from the file.
  fs::path path = write_page_in(h.pages(), kPageA, "Inside", doc_of(Json::array({figure(asset_id('b'), "png")})),
                                "other-name.json");
  auto out = h.call("scan_image_health", Json{{"includeTrash", nullptr}});
  ASSERT_TRUE(out.resolved) << out.text;
  // Compares the raw text so that the key order counts. The path is put in unescaped, so the
  // expectation holds as long as it has no character that JSON would escape.
  EXPECT_EQ(out.text, fmt::format(R"([{{"pageId":"{}","pageTitle":"Inside","folderId":null,"pagePath":"{}","assetId":"{}","ext":"png","reason":"MissingBlob"}}])",
                                  kPageA, path.string(), asset_id('b')));
}

TEST(ScanImageHealth, OneIssuePerPageAssetAndExtensionAtAnyDepth) {
  UpkeepHarness h;
  const std::string b = asset_id('b'), c = asset_id('c');
  Json table{{"type", "table"},
             {"content", Json::array({Json{{"type", "tableRow"},
                                           {"content", Json::array({Json{{"type", "tableCell"},
                                                                         {"content", Json::array({figure(c, "gif")})}}})}}})}};
  Json list{{"type", "bulletList"},
            {"content", Json::array({Json{{"type", "listItem"}, {"content", Json::array({figure(c, "webp")})}}})}};
  // A figure held in another block's attributes is reported too, while cleanup_missing_images does
  // not follow attributes and leaves such a figure in place.
  Json in_attrs{{"type", "paragraph"}, {"attrs", Json{{"hidden", figure(c, "png")}}}};
  // The first three figures differ in spelling alone: jpeg, jpg and JPG become jpg and make one
  // issue. Page Two names the same picture and still gets an issue of its own.
  write_page_in(h.pages(), kPageA, "One",
                doc_of(Json::array({figure(b, "jpeg"), figure(b, "jpg"), figure(b, "JPG"), table, list, in_attrs})));
  write_page_in(h.pages(), kPageB, "Two", doc_of(Json::array({figure(b, "jpg")})));
  auto out = h.call("scan_image_health", Json::object());
  ASSERT_TRUE(out.resolved) << out.text;
  std::vector<std::string> got;
  for (const Json& issue : out.value) got.push_back(issue["pageTitle"].get<std::string>() + " " + issue["ext"].get<std::string>());
  // Three issues on page One share asset c, and they come out as gif, webp, png, the order in
  // which the document holds them and not that of the alphabet.
  EXPECT_EQ(got, (std::vector<std::string>{"One jpg", "One gif", "One webp", "One png", "Two jpg"})) << out.text;
}

// Titles are compared after Unicode lower-casing, not as bytes: raw bytes would put Banana before
// apple and Σ b before σ a. İ lowers to i followed by a combining dot, so it sorts after plain i
// although its page id, starting with 3, is the smaller one.
TEST(ScanImageHealth, SortsByLowerCaseTitleThenPageIdThenAssetId) {
  UpkeepHarness h;
  const std::vector<std::pair<std::string, std::string>> pages = {
      {kPageC, "Σ b"}, {kPageB, "σ a"}, {"3d0a8f51-4e6a-4b12-8d9e-4f5a6b7c8d9e", "İ"},
      {"4e1b9a62-5f7b-4c23-9eaf-5a6b7c8d9eaf", "i"}, {"5f2cab73-6a8c-4d34-afb0-6b7c8d9eafb0", "Banana"},
      {"6a3dbc84-7b9d-4e45-b0c1-7c8d9eafb0c1", "apple"}, {kPageA, "apple"}};
  for (const auto& [id, title] : pages)
    write_page_in(h.pages(), id, title, doc_of(Json::array({figure(asset_id('e'), "png"), figure(asset_id('d'), "png")})));
  auto out = h.call("scan_image_health", Json::object());
  ASSERT_TRUE(out.resolved) << out.text;
  std::vector<std::string> got;
  for (const Json& issue : out.value)
    got.push_back(issue["pageTitle"].get<std::string>() + ":" + issue["pageId"].get<std::string>().substr(0, 1) + ":" +
                  issue["assetId"].get<std::string>().substr(0, 1));
  EXPECT_EQ(got, (std::vector<std::string>{"apple:0:d", "apple:0:e", "apple:6:d", "apple:6:e", "Banana:5:d", "Banana:5:e",
                                           "i:4:d", "i:4:e", "İ:3:d", "İ:3:e", "σ a:1:d", "σ a:1:e", "Σ b:2:d", "Σ b:2:e"}));
}

TEST(ScanImageHealth, TrashOnlyWhenAskedAndDamagedPagesOnlyLogged) {
  UpkeepHarness h;
  write_page_in(h.pages(), kPageA, "Active", doc_of(Json::array({figure(asset_id('a'), "png")})));
  // Same page id, asset and extension as the active page; with the trash included both are
  // reported, so one does not hide the other.
  write_page_in(h.trash(), kPageA, "Trashed", doc_of(Json::array({figure(asset_id('a'), "png")})));
  write_text(h.pages() / (std::string(kPageB) + ".json"), "{ torn");
  // The .json ending is matched case-sensitively, so this file is passed over without even a log
  // line.
  write_text(h.pages() / "notes.JSON", "{ not read");
  ::testing::internal::CaptureStderr();
  auto without = h.call("scan_image_health", Json{{"includeTrash", false}});
  // Taken before the first ASSERT, because a fatal failure would otherwise leave the test with
  // stderr still captured.
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(without.resolved) << without.text;
  EXPECT_EQ(without.value.size(), 1u);
  EXPECT_NE(log.find("[vault] Skipping invalid page JSON at " + (h.pages() / (std::string(kPageB) + ".json")).string()), std::string::npos) << log;
  EXPECT_EQ(log.find("notes.JSON"), std::string::npos);
  auto with = h.call("scan_image_health", Json{{"includeTrash", true}});
  ASSERT_TRUE(with.resolved);
  EXPECT_EQ(with.value.size(), 2u) << with.text;

  // A missing trash folder adds nothing and is no error, even when the trash was asked for; a
  // missing pages folder likewise gives an empty list.
  fs::remove_all(h.trash());
  EXPECT_EQ(h.call("scan_image_health", Json{{"includeTrash", true}}).value, without.value);
  fs::remove_all(h.pages());
  EXPECT_EQ(h.call("scan_image_health", Json::object()).value, Json::array());
}

// Pages that cannot be read (a link round in a loop, a pipe, one without permission) are
// findings of their own, and the scan goes on past them to the other pages.
TEST(ScanImageHealth, AnUnreadablePageIsReportedAndTheScanGoesOn) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& page)> make;
  };
  // Link targets are bare file names, which resolve against the folder holding the link, so they
  // loop inside the pages folder. Opening a pipe that has no writer normally blocks the reader, so
  // a scan that waited on it would hang this test.
  const Case cases[] = {
      {"a link to itself", [](const fs::path& page) { fs::create_symlink(page.filename(), page); }},
      {"two links to each other",
       [](const fs::path& page) {
         // The second name ends in .other, so it is not listed as a page and just one
         // UnreadablePage issue is expected.
         fs::create_symlink(page.filename().string() + ".other", page);
         fs::create_symlink(page.filename(), page.string() + ".other");
       }},
      {"a pipe", [](const fs::path& page) { ASSERT_EQ(::mkfifo(page.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpkeepHarness h;
    write_page_in(h.pages(), kPageA, "zebra", doc_of(Json::array({figure(asset_id('a'), "png")})));
    const fs::path broken = h.pages() / (std::string(kPageB) + ".json");
    c.make(broken);
    auto out = h.call("scan_image_health", Json::object());
    ASSERT_TRUE(out.resolved) << out.text;
    // With no content to read, pageId is the file name without .json and the title is the whole
    // file name. That title starts with a digit and so sorts before zebra.
    EXPECT_EQ(out.text, fmt::format(R"([{{"pageId":"{}","pageTitle":"{}.json","folderId":null,"pagePath":"{}","assetId":"","ext":"","reason":"UnreadablePage"}},)"
                                    R"({{"pageId":"{}","pageTitle":"zebra","folderId":null,"pagePath":"{}","assetId":"{}","ext":"png","reason":"MissingBlob"}}])",
                                    kPageB, kPageB, broken.string(), kPageA, (h.pages() / (std::string(kPageA) + ".json")).string(),
                                    asset_id('a')));
  }
}

// An image whose blob is there but whose metadata the import's reader refuses: found by the
// scan (an import of the same image again would fail on it), and left alone by the cleanup, as
// the image shows.
TEST(ScanImageHealth, ReportsImageMetadataTheImportWouldRefuse) {
  const std::string a = asset_id('a');
  UpkeepHarness probe;
  const std::string whole = probe.meta_record_text(a, "png");
  auto without = [&](const std::string& key) {
    Json record = Json::parse(whole);
    record.erase(key);
    return record.dump();
  };
  auto with = [&](const std::string& key, Json value) {
    Json record = Json::parse(whole);
    record[key] = std::move(value);
    return record.dump();
  };
  struct Case {
    const char* name;
    std::optional<std::string> meta;  // none: no metadata file
    bool reported;
  };
  // The form of a record is checked strictly: a repeated key is refused even when both values are
  // equal, and so is text after the closing brace. An unknown key or a null width passes.
  const Case cases[] = {
      {"torn", std::string("{\"assetId\": \""), true},
      {"not JSON at all", std::string("\x89PNG"), true},
      {"an array", std::string("[]"), true},
      {"empty", std::string(""), true},
      {"an empty object", std::string("{}"), true},
      {"no path", without("path"), true},
      {"no createdAt", without("createdAt"), true},
      {"bytes as text", with("bytes", "30"), true},
      {"a negative width", with("width", -4), true},
      {"a key twice", whole.substr(0, whole.rfind('}')) + ",\n  \"ext\": \"png\"\n}", true},
      {"text after the record", whole + " []", true},
      {"a whole record", whole, false},
      {"a whole record with a key it does not know", with("camera", "x"), false},
      {"width and height null", with("width", nullptr), false},
      {"no metadata", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpkeepHarness h;
    h.blob(a, "png", 30, /*with_meta=*/false);
    if (c.meta) {
      fs::create_directories(h.meta());
      write_text(h.meta() / (a + ".json"), *c.meta);
    }
    // Two pages naming it: one issue each, the metadata read once.
    write_page_in(h.pages(), kPageA, "One", doc_of(Json::array({figure(a, "png")})));
    write_page_in(h.pages(), kPageB, "Two", doc_of(Json::array({figure(a, "png"), figure(a, "png")})));
    auto out = h.call("scan_image_health", Json::object());
    ASSERT_TRUE(out.resolved) << out.text;
    if (!c.reported) {
      EXPECT_EQ(out.value, Json::array());
      continue;
    }
    ASSERT_EQ(out.value.size(), 2u) << out.text;
    for (const Json& issue : out.value) {
      EXPECT_EQ(issue["reason"], "InvalidImageMeta");
      EXPECT_EQ(issue["assetId"], a);
    }
    auto cleaned = h.call("cleanup_missing_images", Json::object());
    ASSERT_TRUE(cleaned.resolved) << cleaned.text;
    EXPECT_EQ(cleaned.value["imagesRemoved"], 0) << cleaned.text;
  }
}

TEST(ImageRefs, ReadTheSameThroughTheFastAndTheStrictReader) {
  // An escaped type name and a repeated key take the strict reader; both must find the figures.
  const std::string a = asset_id('a');
  const std::string plain = page_file_pretty_text(sample_page(kPageA, "P", doc_of(Json::array({figure(a, "png")}))));
  std::string escaped = plain;
  escaped.replace(escaped.find("imageFigure"), 11, "\\u0069mageFigure");
  for (const std::string& bytes : {plain, escaped}) {
    PageImageRefs refs = read_page_image_refs(bytes);
    ASSERT_TRUE(refs.parsed) << refs.parse_error;
    ASSERT_EQ(refs.refs.size(), 1u);
    EXPECT_EQ(refs.refs[0].asset_id, a);
  }
  // Valid JSON is not enough: without the fields of a page the bytes count as not parsed.
  EXPECT_FALSE(read_page_image_refs("{\"id\":1}").parsed);
}

}  // namespace
}  // namespace velmor
