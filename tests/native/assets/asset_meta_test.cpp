// The record of a stored image: its rules, its two text forms and the blob existence test.
#include <gtest/gtest.h>

#include <fstream>

#include "assets/asset_meta.h"
#include "json/json_reader.h"
#include "support/fake_app.h"

namespace velmor {
namespace {

// The same sixteen hex digits four times over, so exactly 64 characters. The tests below cut or
// replace a few of them to get ids that are wrong in a single respect.
const std::string kId = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The lookup neither folds case nor trims: "PNG" and " png" find nothing, just like an unsupported
// type. An extension taken from a file name has to be normalised before it gets here.
TEST(AssetRules, MimeLookupIsExact) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"PNG", std::nullopt}, {"tiff", std::nullopt}, {"heic", std::nullopt},
      {"", std::nullopt},     {" png", std::nullopt}};
  for (const auto& [ext, mime] : cases) EXPECT_EQ(mime_for_ext(ext), mime) << ext;
}

// Only the whole word "jpeg" becomes "jpg", after lower-casing; "jpeg2" stays as it is. An
// extension the store does not know passes through, so normalising is no check that the type is
// supported.
TEST(AssetRules, ExtensionsNormaliseToTheStoredForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"PNG", "png"}, {"Png", "png"}, {"JPEG", "jpg"}, {"jpeg", "jpg"}, {"JPG", "jpg"}, {"jpeg2", "jpeg2"}, {"WebP", "webp"}};
  for (const auto& [given, stored] : cases) EXPECT_EQ(normalize_image_ext(given), stored) << given;
}

// The limit is strict: 801 by 10 needs a preview, 800 by 800 does not. If either side is unknown
// the answer is no, even when the other is 5000.
TEST(AssetRules, PreviewRuleNeedsALongSideOver800AndNoGif) {
  struct Case {
    std::string ext;
    std::optional<std::uint32_t> width, height;
    bool needed;
  };
  const std::vector<Case> cases = {
      {"png", 801, 10, true},  {"jpg", 10, 801, true},  {"png", 800, 800, false}, {"gif", 5000, 5000, false},
      {"webp", 4000, 3000, true}, {"png", std::nullopt, 5000, false}, {"png", 5000, std::nullopt, false}};
  for (const auto& c : cases) EXPECT_EQ(needs_editor_preview(c.ext, c.width, c.height), c.needed) << c.ext;
}

TEST(AssetRules, AssetIdsAreSixtyFourHexDigits) {
  EXPECT_TRUE(is_asset_id_text(kId));
  std::string upper = kId;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_TRUE(is_asset_id_text(upper));
  // One digit short, one too many, and three of the right length. Those three end in "..", "/" and
  // "g", so a test of length alone would let path characters through.
  for (std::string bad : {std::string(), kId.substr(1), kId + "0", kId.substr(2) + "..", kId.substr(1) + "/",
                          kId.substr(1) + "g"})
    EXPECT_FALSE(is_asset_id_text(bad)) << bad;
}

// The source name and the preview fields stay unset, so the tests can tell a key written as null
// from one left out. The path is only text; no such file is made.
AssetMeta sample_meta() {
  AssetMeta m;
  m.asset_id = kId;
  m.ext = "png";
  m.mime = "image/png";
  m.bytes = 1234;
  m.width = 1000;
  m.height = 10;
  m.created_at = "2026-01-02T03:04:05.678+00:00";
  m.path = "/vault/.app/assets/blobs/" + kId + ".png";
  return m;
}

TEST(AssetMetaForms, FileFormIsPrettyInDeclaredOrderWithoutPreviewKeysUntilSet) {
  AssetMeta m = sample_meta();
  // The whole text is compared, so key order, the indent of two spaces and the missing final line
  // break all count. The unset source name is written as null.
  EXPECT_EQ(asset_meta_file_text(m), "{\n"
                                     "  \"assetId\": \"" + kId + "\",\n"
                                     "  \"ext\": \"png\",\n"
                                     "  \"mime\": \"image/png\",\n"
                                     "  \"bytes\": 1234,\n"
                                     "  \"width\": 1000,\n"
                                     "  \"height\": 10,\n"
                                     "  \"createdAt\": \"2026-01-02T03:04:05.678+00:00\",\n"
                                     "  \"sourceName\": null,\n"
                                     "  \"path\": \"/vault/.app/assets/blobs/" + kId + ".png\"\n"
                                     "}");
  // The preview sizes fit the sample: 1000 by 10 brought to a long side of 800 gives 800 by 8.
  // Resetting the width shows that it turns into null instead of disappearing.
  m.preview_ext = "jpg";
  m.preview_width = 800;
  m.preview_height = 8;
  m.source_name = "a.png";
  m.width.reset();
  EXPECT_EQ(serialize_asset_meta_response(m),
            "{\"assetId\":\"" + kId + "\",\"ext\":\"png\",\"mime\":\"image/png\",\"bytes\":1234,\"width\":null,"
            "\"height\":10,\"createdAt\":\"2026-01-02T03:04:05.678+00:00\",\"sourceName\":\"a.png\",\"path\":\"/vault/.app/"
            "assets/blobs/" + kId + ".png\",\"previewExt\":\"jpg\",\"previewWidth\":800,\"previewHeight\":8}");
}

TEST(AssetMetaForms, ReadsBackWhatItWrites) {
  AssetMeta m = sample_meta();
  m.preview_ext = "png";
  m.preview_width = 800;
  m.preview_height = 8;
  AssetMeta back = read_asset_meta(asset_meta_file_text(m));
  // Comparing the two texts covers each field that gets written, without needing an equality on
  // the record type.
  EXPECT_EQ(asset_meta_file_text(back), asset_meta_file_text(m));
}

TEST(AssetMetaForms, ReadingAcceptsAnyOrderUnknownKeysAndNulls) {
  const std::string text = R"({"path":"/p","createdAt":"t","bytes":3,"mime":"image/gif","ext":"gif","assetId":"x",
    "extra":{"deep":[1,2]},"width":null,"sourceName":null,"previewExt":null,"previewWidth":null})";
  AssetMeta m = read_asset_meta(text);
  EXPECT_EQ(m.bytes, 3u);
  EXPECT_FALSE(m.width);
  EXPECT_FALSE(m.height);  // missing means null
  EXPECT_FALSE(m.preview_ext);
}

TEST(AssetMetaForms, ReadingRefusesBadRecords) {
  // The braces and the path are left out, so that each case can add the one thing that makes it
  // wrong.
  const std::string base = R"("assetId":"x","ext":"png","mime":"image/png","bytes":1,"createdAt":"t")";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{" + base + "}", "missing field `path`"},
      {"{" + base + R"(,"path":"/p","ext":"jpg"})", "duplicate"},
      {"{" + base + R"(,"path":"/p","width":-1})", "expected u32"},
      {"{" + base + R"(,"path":"/p","width":4294967296})", "expected u32"},
      {"{" + base + R"(,"path":7})", "expected a string"},
      {"[1]", "expected struct AssetMeta"},
      {"{" + base + R"(,"path":"/p"} x)", ""},
  };
  // The number 4294967296 is one more than a u32 can hold. In the last case the record is complete
  // but text follows it; its empty fragment matches any message, so only the code and the prefix
  // are tested there.
  for (const auto& [text, fragment] : cases) {
    auto parsed = parse_asset_meta(text, "Parse asset meta");
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().code, "SerdeError");
    EXPECT_NE(parsed.error().message.find("Parse asset meta: "), std::string::npos);
    EXPECT_NE(parsed.error().message.find(fragment), std::string::npos) << parsed.error().message;
  }
}

TEST(ImageBlobExists, ChecksTheIdAndExtensionBeforeTheDisk) {
  testing::TempDir temp;
  const fs::path root = temp.path();
  fs::create_directories(root / ".app/assets/blobs");
  std::ofstream(root / ".app/assets/blobs" / (kId + ".png")) << "x";
  fs::create_directory(root / ".app/assets/blobs" / (kId + ".gif"));  // any entry counts
  // The link's target does not exist. The test expects false for it, so the check follows links
  // and a dangling one counts as no blob.
  fs::create_symlink(root / "missing", root / ".app/assets/blobs" / (kId + ".webp"));
  struct Case {
    std::string id, ext;
    bool exists;
  };
  // The last id is 64 characters long as well, "../" and 61 digits, so its length gives no reason
  // to refuse it; its characters do.
  const std::vector<Case> cases = {
      {kId, "png", true},          {kId, "gif", true},   {kId, "webp", false},  {kId, "jpg", false},
      {kId, "PNG", false},         {kId, "tiff", false}, {"", "png", false},    {kId.substr(1), "png", false},
      {"../" + kId.substr(3), "png", false}};
  for (const auto& c : cases) EXPECT_EQ(image_blob_exists(root, c.id, c.ext), c.exists) << c.id << "." << c.ext;
}

}  // namespace
}  // namespace velmor
