// The one import routine: content addressing, deduplication, extension rules and dimensions.
#include <gtest/gtest.h>

#include "assets/editor_preview.h"
#include "assets/image_fixtures.h"
#include "assets/image_import.h"
#include "vault/atomic_write.h"

namespace velmor {
namespace {

using testing::AssetHarness;

// Runs import_single_image, and in one place import_image_file, against the store of an
// AssetHarness and checks the returned record, the blob, its metadata file and the preview events.
// The asset id is the digest of the bytes, so the same bytes lead back to the same metadata file,
// and with the same extension to the same blob. Previews are made by a worker that may still run
// after the import returns; wait_for_preview_generation has to be called before events, preview
// files or the preview keys in the metadata are looked at.
TEST(ImportSingleImage, StoresTheBytesUnderTheirDigest) {
  AssetHarness h;
  const std::string png = testing::make_png({30, 20, 4});
  auto meta = import_single_image(h.root, png, "PNG", std::string("a.png"), h.app);
  ASSERT_TRUE(meta.ok()) << meta.error().message;
  EXPECT_EQ(meta->asset_id, etag_for_bytes(png));
  EXPECT_EQ(meta->ext, "png");
  EXPECT_EQ(meta->mime, "image/png");
  EXPECT_EQ(meta->bytes, png.size());
  EXPECT_EQ(meta->width, 30u);
  EXPECT_EQ(meta->height, 20u);
  EXPECT_EQ(meta->source_name, "a.png");
  const fs::path blob = h.blobs() / (meta->asset_id + ".png");
  EXPECT_EQ(meta->path, blob.string());
  EXPECT_EQ(testing::read_text(blob), png);
  EXPECT_EQ(testing::read_text(h.meta() / (meta->asset_id + ".json")), asset_meta_file_text(*meta));
  EXPECT_NE(meta->created_at.find("+00:00"), std::string::npos);
  EXPECT_EQ(testing::names_in(h.blobs()).size(), 1u);  // no temporary left
}

TEST(ImportSingleImage, ExtensionRules) {
  AssetHarness h;
  const std::string png = testing::make_png({5, 6});
  struct Case {
    std::string ext;
    std::string stored;  // empty: refused
  };
  // The given extension decides whether the bytes are taken and where they go, so the one PNG is
  // accepted under the four stored extensions and refused as tiff, heic, jpe or with no extension.
  const std::vector<Case> cases = {{"Png", "png"}, {"JPEG", "jpg"}, {"jpg", "jpg"}, {"gif", "gif"}, {"WEBP", "webp"},
                                   {"tiff", ""},   {"heic", ""},    {"", ""},       {"jpe", ""}};
  for (const auto& c : cases) {
    auto meta = import_single_image(h.root, png, c.ext, std::nullopt, h.app);
    if (c.stored.empty()) {
      ASSERT_FALSE(meta.ok()) << c.ext;
      EXPECT_EQ(meta.error().code, "InvalidFormat");
      EXPECT_EQ(meta.error().message, "Unsupported image format: " + ascii_lower(c.ext));
      continue;
    }
    ASSERT_TRUE(meta.ok()) << c.ext;
    EXPECT_EQ(meta->ext, c.stored);
    // Dimensions come from the content: a PNG stored as jpg keeps its real size.
    EXPECT_EQ(meta->width, 5u) << c.ext;
    EXPECT_TRUE(fs::exists(h.blobs() / (meta->asset_id + "." + c.stored)));
  }
  // One metadata file per id, describing the later import.
  EXPECT_EQ(testing::names_in(h.meta()).size(), 1u);
  // Five rows are accepted but JPEG and jpg share a blob, which leaves png, jpg, gif and webp. The
  // id is the same throughout, hence the single metadata file above.
  EXPECT_EQ(testing::names_in(h.blobs()).size(), 4u);
}

TEST(ImportSingleImage, SecondImportReturnsTheFirstRecordAndWritesNothing) {
  AssetHarness h;
  const std::string png = testing::make_png({8, 8});
  auto first = import_single_image(h.root, png, "png", std::string("first.png"), h.app);
  ASSERT_TRUE(first.ok());
  const fs::path meta_file = h.meta() / (first->asset_id + ".json");
  auto before = fs::last_write_time(meta_file);
  auto second = import_single_image(h.root, png, "png", std::string("second.png"), h.app);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(asset_meta_file_text(*second), asset_meta_file_text(*first));
  EXPECT_EQ(second->source_name, "first.png");
  // An unchanged time shows that the record was not rewritten, which equal content alone would not
  // prove.
  EXPECT_EQ(fs::last_write_time(meta_file), before);
}

TEST(ImportSingleImage, LostMetadataIsWrittenAgainAndBrokenMetadataFails) {
  AssetHarness h;
  const std::string png = testing::make_png({8, 8});
  auto first = import_single_image(h.root, png, "png", std::string("first.png"), h.app);
  ASSERT_TRUE(first.ok());
  const fs::path meta_file = h.meta() / (first->asset_id + ".json");
  // The blob stays, so the next import finds its bytes stored but no record; it writes a new one,
  // with the new source name.
  fs::remove(meta_file);
  auto again = import_single_image(h.root, png, "png", std::string("again.png"), h.app);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->source_name, "again.png");
  EXPECT_TRUE(fs::exists(meta_file));

  // Well-formed JSON, but without the path that a record must have. The import reports SerdeError
  // here rather than treating the record as lost.
  testing::write_text(meta_file, R"({"assetId":"x","ext":"png","mime":"image/png","bytes":1,"createdAt":"t"})");
  auto broken = import_single_image(h.root, png, "png", std::nullopt, h.app);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().code, "SerdeError");
  // rfind with start 0 matches at the beginning or nowhere, so this tests the prefix and leaves
  // the rest of the message open.
  EXPECT_EQ(broken.error().message.rfind("Parse asset meta: ", 0), 0u);

  fs::remove(meta_file);
  fs::create_directory(meta_file);  // exists, cannot be read
  auto unreadable = import_single_image(h.root, png, "png", std::nullopt, h.app);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().code, "IoError");
  EXPECT_EQ(unreadable.error().message.rfind("Read asset meta: ", 0), 0u);
}

// Bytes the store cannot keep as one of its four formats (a text, HEIF bytes under a png name, a
// header cut short) are refused: nothing is stored, no preview starts.
TEST(ImportSingleImage, NonImagesAreRefusedAndNothingIsStored) {
  AssetHarness h;
  // These are imported as png, a supported extension, so they get past the extension rule and fail
  // on their content: same code as a refused extension, different message.
  for (const std::string& bytes : {std::string("plain text, not an image"), testing::make_heic({900, 900}),
                                   testing::make_jpeg({2000, 1000}).substr(0, 3)}) {
    auto meta = import_single_image(h.root, bytes, "png", std::nullopt, h.app);
    ASSERT_FALSE(meta.ok());
    EXPECT_EQ(meta.error().code, "InvalidFormat");
    EXPECT_EQ(meta.error().message, "Decode image representation failed");
  }
  EXPECT_TRUE(testing::names_in(h.blobs()).empty());
  // Gives a wrongly started worker time to finish, so that the empty event list means something.
  wait_for_preview_generation();
  EXPECT_TRUE(h.app.events().empty());
}

TEST(ImportSingleImage, LargeImagesStartOnePreviewUntilOneExists) {
  AssetHarness h;
  const std::string jpeg = testing::make_jpeg({1200, 900});
  auto first = import_single_image(h.root, jpeg, "jpg", std::nullopt, h.app);
  ASSERT_TRUE(first.ok());
  wait_for_preview_generation();
  ASSERT_EQ(h.app.events().size(), 1u);
  // Recorded: no new worker.
  ASSERT_TRUE(import_single_image(h.root, jpeg, "jpg", std::nullopt, h.app).ok());
  wait_for_preview_generation();
  EXPECT_EQ(h.app.events().size(), 1u);

  // Not recorded but the file exists: still no new worker.
  const fs::path meta_file = h.meta() / (first->asset_id + ".json");
  // first was returned before the preview was recorded, so writing it back drops the preview keys
  // while the preview file stays.
  testing::write_text(meta_file, asset_meta_file_text(*first));
  ASSERT_TRUE(import_single_image(h.root, jpeg, "jpg", std::nullopt, h.app).ok());
  wait_for_preview_generation();
  EXPECT_EQ(h.app.events().size(), 1u);

  // Neither: a new worker.
  fs::remove(h.previews() / (first->asset_id + ".jpg"));
  ASSERT_TRUE(import_single_image(h.root, jpeg, "jpg", std::nullopt, h.app).ok());
  wait_for_preview_generation();
  EXPECT_EQ(h.app.events().size(), 2u);
}

TEST(ImportSingleImage, RecordsTheSizeAsShownForTurnedPhotos) {
  AssetHarness h;
  struct Case {
    int orientation;
    std::uint32_t width, height;
  };
  // Stored 60 x 30; tags 5 to 8 turn it by a quarter, so it stands 30 x 60.
  const std::vector<Case> cases = {{0, 60, 30}, {1, 60, 30}, {3, 60, 30}, {5, 30, 60}, {6, 30, 60}, {8, 30, 60}};
  for (const auto& c : cases) {
    auto meta = import_single_image(h.root, testing::make_jpeg({60, 30, 3, false, c.orientation}),
                                    "jpg", std::nullopt, h.app);
    ASSERT_TRUE(meta.ok()) << c.orientation;
    EXPECT_EQ(meta->width, c.width) << c.orientation;
    EXPECT_EQ(meta->height, c.height) << c.orientation;
  }

  // A large one: the preview is made as before, from the stored sizes, and stands upright.
  auto large = import_single_image(h.root, testing::make_jpeg({1600, 1200, 3, false, 6}), "jpg", std::nullopt, h.app);
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large->width, 1200u);
  EXPECT_EQ(large->height, 1600u);
  wait_for_preview_generation();
  // Read from disk, since the worker adds the preview keys after the import has returned its
  // record.
  AssetMeta stored = read_asset_meta(testing::read_text(h.meta() / (large->asset_id + ".json")));
  EXPECT_EQ(stored.width, 1200u);
  // Shown upright the photo is 1200 x 1600; the preview's long side is 600, a factor of 0.375, and
  // 1200 * 0.375 gives 450.
  EXPECT_EQ(stored.preview_width, 450u);
  EXPECT_EQ(stored.preview_height, 600u);

  // Its preview lost as a failed one leaves it (no file, no preview keys): importing it again,
  // by bytes and by path, makes the same preview as the first import did.
  const std::string photo = testing::read_text(h.blobs() / (large->asset_id + ".jpg"));
  const fs::path file = h.write_file("turned.jpg", photo);
  for (const char* how : {"bytes", "path"}) {
    SCOPED_TRACE(how);
    // File and keys both have to go, because either one left in place stops a new worker from
    // starting.
    fs::remove(h.previews() / (large->asset_id + ".jpg"));
    AssetMeta failed = stored;
    failed.preview_ext.reset();
    failed.preview_width.reset();
    failed.preview_height.reset();
    testing::write_text(h.meta() / (large->asset_id + ".json"), asset_meta_file_text(failed));
    // Wrapped in a string_view because comparing two char pointers with == would compare addresses
    // and not text.
    auto again = std::string_view(how) == "bytes" ? import_single_image(h.root, photo, "jpg", std::nullopt, h.app)
                                                  : import_image_file(h.root, file, "jpg", std::nullopt, h.app);
    ASSERT_TRUE(again.ok());
    wait_for_preview_generation();
    AssetMeta remade = read_asset_meta(testing::read_text(h.meta() / (large->asset_id + ".json")));
    EXPECT_EQ(remade.preview_width, 450u);
    EXPECT_EQ(remade.preview_height, 600u);
  }
}

TEST(ImportSingleImage, AFailedBlobWriteWritesNoMetadata) {
  AssetHarness h;
  // The import does not create the blob folder again, so the write fails. No metadata may remain,
  // or a record would describe a blob that was not stored.
  fs::remove_all(h.blobs());
  auto meta = import_single_image(h.root, testing::make_png({4, 4}), "png", std::nullopt, h.app);
  ASSERT_FALSE(meta.ok());
  EXPECT_EQ(meta.error().code, "IoError");
  EXPECT_TRUE(testing::names_in(h.meta()).empty());
}

}  // namespace
}  // namespace velmor
