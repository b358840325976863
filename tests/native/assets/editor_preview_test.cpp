// Editor previews: their exact sizes and encodings, and the worker's events and records.
#include <gtest/gtest.h>

#include "assets/asset_meta.h"
#include "assets/editor_preview.h"
#include "assets/image_fixtures.h"
#include "assets/image_header.h"
#include "assets/image_import.h"

namespace velmor {
namespace {

using testing::AssetHarness;
using testing::ImageShape;

// Exercises generate_editor_preview directly with generated images, then the background worker
// that makes and records previews for stored assets. The direct tests inspect both the returned
// result and what lands under .app/assets/derived/editor in a temporary root. The worker tests
// start a job through import_single_image or spawn_preview_generation, and call
// wait_for_preview_generation before looking at events, metadata or files, since the job runs
// apart from the test. Tests that write files build their own temporary directory or harness, so
// no state passes between them.
struct SizeCase {
  std::string name;
  std::string bytes;
  std::uint32_t width, height;  // as the header records them
  std::string ext;
  // Size after turning upright, so a turned source can be wide in the header and tall here.
  std::uint32_t preview_width, preview_height;
};

// The box comes from the stored size, and the upright image is then fitted into it. A stored
// 4000x3000 gives an 800x600 box; tagged 6 it stands 3000x4000, and 600/4000 scales that to
// 450x600. Tag 5 on 3000x4000 gives a 600x800 box, where the upright 4000x3000 becomes 600x450.
TEST(EditorPreview, SizesAndEncodingsFollowTheBox) {
  // Short sides are rounded and never reach zero: 900x300 gives 266.67, so 267, while 10000x1
  // gives 0.08 and is held at 1. The 801-pixel squares sit one pixel over the limit. Alpha selects
  // png; opaque sources become jpg whatever their own format.
  const std::vector<SizeCase> cases = {
      {"4000x3000 jpeg", testing::make_jpeg({4000, 3000}), 4000, 3000, "jpg", 800, 600},
      {"turned a quarter", testing::make_jpeg({4000, 3000, 3, false, 6}), 4000, 3000, "jpg", 450, 600},
      {"turned back a quarter", testing::make_jpeg({4000, 3000, 3, false, 8}), 4000, 3000, "jpg", 450, 600},
      {"turned half", testing::make_jpeg({4000, 3000, 3, false, 3}), 4000, 3000, "jpg", 800, 600},
      {"mirrored and turned", testing::make_jpeg({3000, 4000, 3, false, 5}), 3000, 4000, "jpg", 600, 450},
      {"1000x10", testing::make_png({1000, 10}), 1000, 10, "jpg", 800, 8},
      {"10000x1", testing::make_png({10000, 1}), 10000, 1, "jpg", 800, 1},
      {"1x10000", testing::make_png({1, 10000}), 1, 10000, "jpg", 1, 800},
      {"rgba png", testing::make_png({801, 801, 4}), 801, 801, "png", 800, 800},
      {"grey with alpha", testing::make_png({900, 300, 2}), 900, 300, "png", 800, 267},
      {"rgb png", testing::make_png({801, 801, 3}), 801, 801, "jpg", 800, 800},
      {"16-bit grey png", testing::make_png({1600, 900, 1, true}), 1600, 900, "jpg", 800, 450},
      {"webp", testing::make_webp({1200, 1200}), 1200, 1200, "jpg", 800, 800},
  };
  for (const auto& c : cases) {
    testing::TempDir temp;
    auto result = generate_editor_preview(c.bytes, "id", c.width, c.height, temp.path());
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
    // Success has two forms: a result holding a preview, or an empty one meaning none was needed.
    // This second check must pass before the double dereference below.
    ASSERT_TRUE(*result) << c.name;
    EXPECT_EQ((*result)->ext, c.ext) << c.name;
    EXPECT_EQ((*result)->width, c.preview_width) << c.name;
    EXPECT_EQ((*result)->height, c.preview_height) << c.name;

    // The file is decoded again so that the reported size is checked against the real pixels, not
    // just against itself.
    const std::string file = testing::read_text(temp.path() / ".app/assets/derived/editor" / ("id." + c.ext));
    testing::DecodedInfo info = testing::decoded_info(file);
    EXPECT_EQ(info.width, static_cast<int>(c.preview_width)) << c.name;
    EXPECT_EQ(info.height, static_cast<int>(c.preview_height)) << c.name;
    EXPECT_EQ(info.format, VIPS_FORMAT_UCHAR) << c.name;
    if (c.ext == "jpg") {
      EXPECT_EQ(info.bands, 3) << c.name;  // 8-bit RGB, whatever came in
    }
  }
}

TEST(EditorPreview, JpegPreviewsCarryNoMetadataAndNoSubsampling) {
  testing::TempDir temp;
  // Orientation 6 makes the source carry an Exif block, so its absence from the preview shows that
  // it was dropped.
  auto result = generate_editor_preview(testing::make_jpeg({2000, 1000, 3, false, 6}), "id", 2000, 1000, temp.path());
  ASSERT_TRUE(result.ok() && *result);
  const std::string file = testing::read_text(temp.path() / ".app/assets/derived/editor/id.jpg");
  EXPECT_EQ(file.find("Exif"), std::string::npos);
  EXPECT_EQ(file.find("ICC_PROFILE"), std::string::npos);
  EXPECT_NE(file.find("JFIF"), std::string::npos);
  // The frame header: three components, each sampled 1x1.
  auto sof = file.find("\xFF\xC0");
  // The offsets below are counted from this marker, so a missing one has to stop the test before
  // npos is used as an index.
  ASSERT_NE(sof, std::string::npos);
  // Marker (2 bytes), segment length (2), precision (1), height (2) and width (2) come first,
  // which puts the component count at offset 9.
  EXPECT_EQ(file[sof + 9], 3);
  // Each component takes three bytes: id, sampling, table number. The first sampling byte is
  // therefore at 11, the next at 14 and 17. 0x11 means one by one; halved colour would show as
  // 0x22 on the first component.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<unsigned char>(file[sof + 11 + 3 * i]), 0x11);
}

TEST(EditorPreview, TurnsTheImageUpright) {
  // A wide image whose left edge is dark, tagged as turned a quarter clockwise: upright it is
  // tall (200 x 400 inside the 800 x 400 box), and the dark edge is at the top.
  testing::TempDir temp;
  auto result = generate_editor_preview(testing::make_jpeg({1600, 800, 3, false, 6}), "id", 1600, 800, temp.path());
  ASSERT_TRUE(result.ok() && *result);
  const std::string file = testing::read_text(temp.path() / ".app/assets/derived/editor/id.jpg");
  // The image reads from the buffer without copying it, so file has to outlive image.
  VipsImagePtr image(vips_image_new_from_buffer(file.data(), file.size(), "", nullptr));
  ASSERT_TRUE(image);
  double top, bottom;
  double* pixel = nullptr;
  int n = 0;
  // Column 100 is the middle of the 200. Row 5 of 400 maps back to about x = 22 of 1600, a grey
  // near 4, and row 394 to about x = 1578, near 251. The limits 40 and 200 leave room for scaling
  // and JPEG loss, yet a turn the wrong way would swap the two and fail.
  ASSERT_EQ(vips_getpoint(image.get(), &pixel, &n, 100, 5, nullptr), 0);
  top = pixel[0];
  // vips_getpoint allocates a new array on each call, so this one is freed before the pointer is
  // reused.
  g_free(pixel);
  ASSERT_EQ(vips_getpoint(image.get(), &pixel, &n, 100, 394, nullptr), 0);
  bottom = pixel[0];
  g_free(pixel);
  EXPECT_LT(top, 40);
  EXPECT_GT(bottom, 200);
}

TEST(EditorPreview, SmallImagesNeedNoPreviewAndCreateNothing) {
  testing::TempDir temp;
  // 800x800 is the largest size that needs no preview. The bytes are no image, so success also
  // proves that the given size is judged before any decoding.
  auto result = generate_editor_preview("not even read", "id", 800, 800, temp.path());
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(*result);
  EXPECT_FALSE(fs::exists(temp.path() / ".app"));
}

TEST(EditorPreview, BadImagesFailWithImageErrorAndWriteNothing) {
  std::string jpeg = testing::make_jpeg({2000, 1500});
  std::string damaged = jpeg.substr(0, jpeg.size() / 3);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"damaged body", damaged},
      {"no image at all", std::string(5000, 'x')},
      {"100000 x 100000 header", testing::png_header_only(100000, 100000)},
  };
  for (const auto& [name, bytes] : cases) {
    testing::TempDir temp;
    // The size passed in is plausible for every case, so the failure has to come from the bytes
    // themselves, even where their header claims 100000x100000.
    auto result = generate_editor_preview(bytes, "id", 2000, 1500, temp.path());
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().code, "ImageError") << name;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(result.error().message.rfind("Decode image for preview: ", 0), 0u) << result.error().message;
    EXPECT_FALSE(fs::exists(temp.path() / ".app/assets/derived/editor/id.jpg")) << name;
  }
  testing::TempDir temp;
  // Here the given size agrees with the header, and the refusal has to name the limit: 100000 x
  // 100000 is ten billion pixels.
  auto huge = generate_editor_preview(testing::png_header_only(100000, 100000), "id", 100000, 100000, temp.path());
  ASSERT_FALSE(huge.ok());
  EXPECT_NE(huge.error().message.find("decoding limit"), std::string::npos) << huge.error().message;
}

TEST(EditorPreview, PreviewDirectoryThatCannotBeMadeIsAnIoError) {
  testing::TempDir temp;
  fs::create_directories(temp.path() / ".app/assets/derived");
  testing::write_text(temp.path() / ".app/assets/derived/editor", "a file in the way");
  // The PNG is valid and 900 exceeds 800, so a preview is due and the blocked directory is the one
  // thing that can fail.
  auto result = generate_editor_preview(testing::make_png({900, 10}), "id", 900, 10, temp.path());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "IoError");
  EXPECT_EQ(result.error().message.rfind("Create derived editor dir: ", 0), 0u);
}

// Collects asset ids in the order the events were emitted, skipping those addressed to a
// particular target. The name is tested first, so payloads of other events, which may not be
// strings, are never converted.
std::vector<std::string> events_named(testing::FakeAppHandle& app, std::string_view name) {
  std::vector<std::string> ids;
  for (const auto& e : app.events())
    if (e.event == name && e.target.empty()) ids.push_back(e.payload.get<std::string>());
  return ids;
}

TEST(PreviewWorker, RecordsThePreviewAndAnnouncesIt) {
  AssetHarness h;
  auto meta = import_single_image(h.root, testing::make_jpeg({4000, 3000}), "jpg", std::nullopt, h.app);
  ASSERT_TRUE(meta.ok());
  wait_for_preview_generation();
  EXPECT_EQ(events_named(h.app, kPreviewGeneratedEvent), std::vector<std::string>{meta->asset_id});
  // Read back from disk, because the worker records the preview in the file and not in the meta
  // value the import returned.
  AssetMeta stored = read_asset_meta(testing::read_text(h.meta() / (meta->asset_id + ".json")));
  EXPECT_EQ(stored.preview_ext, "jpg");
  EXPECT_EQ(stored.preview_width, 800u);
  EXPECT_EQ(stored.preview_height, 600u);
  // Recording a preview rewrites the metadata but has to keep its other fields, such as the
  // creation time.
  EXPECT_EQ(stored.created_at, meta->created_at);
  EXPECT_TRUE(fs::exists(h.previews() / (meta->asset_id + ".jpg")));
}

TEST(PreviewWorker, AnnouncesFailuresAndLeavesTheRecordAlone) {
  AssetHarness h;
  // A blob damaged after it was stored (an import refuses such bytes): its header is intact.
  std::string jpeg = testing::make_jpeg({3000, 2000});
  const std::string id(64, 'd');
  const std::string cut = jpeg.substr(0, jpeg.size() / 2);
  testing::write_text(h.blobs() / (id + ".jpg"), cut);
  // The record is valid and has no preview fields, so any found afterwards would have been added
  // by the failed job.
  const AssetMeta record{id, "jpg", "image/jpeg", cut.size(), 3000u, 2000u, "2026-01-01T00:00:00+00:00", std::nullopt, ""};
  testing::write_text(h.meta() / (id + ".json"), asset_meta_file_text(record));
  spawn_preview_generation(PreviewJob{&h.app, h.blobs() / (id + ".jpg"), id, 3000, 2000, h.root});
  wait_for_preview_generation();
  EXPECT_EQ(events_named(h.app, kPreviewFailedEvent), std::vector<std::string>{id});
  EXPECT_FALSE(read_asset_meta(testing::read_text(h.meta() / (id + ".json"))).preview_ext);

  // A blob gone before the worker reads it.
  spawn_preview_generation(PreviewJob{&h.app, h.blobs() / "gone.jpg", "gone", 4000, 3000, h.root});
  wait_for_preview_generation();
  // The harness keeps its events, so the first failure is still listed. Waiting between the two
  // jobs fixes their order.
  EXPECT_EQ(events_named(h.app, kPreviewFailedEvent), (std::vector<std::string>{id, "gone"}));
}

TEST(PreviewWorker, AnUnrecordablePreviewIsStillAnnounced) {
  AssetHarness h;
  auto meta = import_single_image(h.root, testing::make_png({1000, 900}), "png", std::nullopt, h.app);
  ASSERT_TRUE(meta.ok());
  wait_for_preview_generation();
  // Metadata damaged afterwards: the next worker writes its file and announces it, silently
  // leaving the broken record as it is.
  fs::remove(h.previews() / (meta->asset_id + ".jpg"));
  testing::write_text(h.meta() / (meta->asset_id + ".json"), "{broken");
  spawn_preview_generation(PreviewJob{&h.app, h.blobs() / (meta->asset_id + ".png"), meta->asset_id, 1000, 900, h.root});
  wait_for_preview_generation();
  // One event from the import and one from the job spawned here.
  EXPECT_EQ(events_named(h.app, kPreviewGeneratedEvent).size(), 2u);
  EXPECT_EQ(testing::read_text(h.meta() / (meta->asset_id + ".json")), "{broken");
  EXPECT_TRUE(fs::exists(h.previews() / (meta->asset_id + ".jpg")));
}

// At least one worker is needed for jobs to run at all, and no more than two may decode at once.
TEST(PreviewWorker, ThePoolIsBounded) {
  EXPECT_GE(preview_worker_limit(), 1u);
  EXPECT_LE(preview_worker_limit(), 2u);
}

}  // namespace
}  // namespace velmor
