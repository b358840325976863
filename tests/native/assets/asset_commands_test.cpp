// The image commands through the dispatcher: imports from bytes and paths, and asset_path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "assets/asset_meta.h"
#include "assets/editor_preview.h"
#include "assets/image_fixtures.h"
#include "vault/atomic_write.h"

namespace velmor {
namespace {

using testing::AssetHarness;
using testing::byte_array;

// The same PNG bytes go in under each type, so the extension follows the declared type and not the
// content. The match is exact: capitals, a parameter and the spelling `image/jpg` are refused. An
// empty extension in the table marks a refusal.
TEST(WriteImageBytes, MapsExactMimeTypesToExtensions) {
  AssetHarness h;
  const std::string png = testing::make_png({6, 4});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/webp", "webp"}, {"image/gif", "gif"},
      {"image/jpg", ""},    {"IMAGE/PNG", ""},     {"image/png; charset=x", ""}, {"image/tiff", ""}};
  for (const auto& [mime, ext] : cases) {
    auto out = h.call("write_image_bytes", Json{{"bytes", byte_array(png)}, {"mime", mime}});
    if (ext.empty()) {
      EXPECT_TRUE(out.is_error("InvalidFormat")) << mime;
      EXPECT_EQ(out.message(), "Unsupported MIME type: " + mime);
      continue;
    }
    ASSERT_TRUE(out.resolved) << mime << out.value.dump();
    EXPECT_EQ(out.value["ext"], ext);
    EXPECT_EQ(out.value["sourceName"], nullptr);
    // The name is the etag of the bytes plus the extension, so the four accepted types leave four
    // blobs of the same content.
    EXPECT_TRUE(fs::exists(h.blobs() / (etag_for_bytes(png) + "." + ext)));
  }
}

// PNG bytes declared as a GIF: the width of 2000 is read from the content, while the type stays as
// declared.
TEST(WriteImageBytes, AGifNeverGetsAPreviewWhateverItHolds) {
  AssetHarness h;
  auto out = h.call("write_image_bytes", Json{{"bytes", byte_array(testing::make_png({2000, 2000}))},
                                             {"mime", "image/gif"}, {"sourceName", "big.gif"}});
  ASSERT_TRUE(out.resolved);
  EXPECT_EQ(out.value["mime"], "image/gif");
  EXPECT_EQ(out.value["width"], 2000);
  EXPECT_EQ(out.value["sourceName"], "big.gif");
  // An empty event list proves something only after the wait; before it, a preview could still be
  // on its way.
  wait_for_preview_generation();
  EXPECT_TRUE(h.app.events().empty());
}

// The four calls hold a number above the byte range (256), a text in place of the list, no bytes,
// and no type.
TEST(WriteImageBytes, ArgumentsAreCheckedBeforeTheHandler) {
  AssetHarness h;
  for (const Json& args : {Json{{"bytes", Json::array({1, 256})}, {"mime", "image/png"}},
                           Json{{"bytes", "text"}, {"mime", "image/png"}}, Json{{"mime", "image/png"}},
                           Json{{"bytes", Json::array({1})}}}) {
    auto out = h.call("write_image_bytes", args);
    EXPECT_TRUE(out.is_plain_rejection()) << args.dump();
  }
  EXPECT_TRUE(testing::names_in(h.blobs()).empty());
}

// The plain harness sets up no vault. The empty lists show that this is checked before the input:
// with a vault, an empty byte list is "InvalidFormat" and an empty path list answers an empty
// array.
TEST(ImageCommands, NeedAVault) {
  testing::CommandHarness h;
  EXPECT_TRUE(h.call("write_image_bytes", Json{{"bytes", Json::array()}, {"mime", "image/png"}}).is_error("InvalidVault"));
  EXPECT_TRUE(h.call("import_image_paths", Json{{"paths", Json::array()}}).is_error("InvalidVault"));
  EXPECT_TRUE(h.call("asset_path", Json{{"assetId", "x"}, {"ext", "png"}}).is_error("InvalidVault"));
  EXPECT_TRUE(h.call("import_image_from_clipboard").is_error("InvalidVault"));
}

TEST(ImportImagePaths, ImportsEachPathInOrder) {
  AssetHarness h;
  fs::path png = h.write_file("Photo.PNG", testing::make_png({3, 3}));
  fs::path jpeg = h.write_file("b.JPEG", testing::make_jpeg({4, 4}));
  auto out = h.call("import_image_paths", Json{{"paths", {png.string(), jpeg.string(), png.string()}}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  ASSERT_EQ(out.value.size(), 3u);
  EXPECT_EQ(out.value[0]["sourceName"], "Photo.PNG");
  EXPECT_EQ(out.value[0]["ext"], "png");
  EXPECT_EQ(out.value[1]["ext"], "jpg");
  // The first file is imported again at the end: the repeated content gives an equal record in its
  // own place, and is neither dropped nor refused.
  EXPECT_EQ(out.value[0], out.value[2]);
  EXPECT_EQ(h.call("import_image_paths", Json{{"paths", Json::array()}}).value, Json::array());
}

// The interface compares answers as text: the record's keys must come in their declared order
// (the metadata file's order), not sorted.
TEST(ImageAnswerText, RecordsKeepTheirDeclaredKeyOrder) {
  AssetHarness h;
  // Reads the answer back into a record and writes it with the response serialiser. The values
  // come from the answer itself, so a text comparison with this form fails on key order or layout,
  // not on what was imported.
  auto declared_form = [](const Json& value) { return serialize_asset_meta_response(read_asset_meta(value.dump())); };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"small.png", testing::make_png({6, 4})},
      {"large.png", testing::make_png({1600, 900})},  // carries the preview keys too
  };
  for (const Case& c : cases) {
    auto bytes = h.call("write_image_bytes", Json{{"bytes", byte_array(c.bytes)}, {"mime", "image/png"},
                                                  {"sourceName", c.name}});
    ASSERT_TRUE(bytes.resolved) << bytes.text;
    // Pins the first key by hand, since the comparison below would miss a wrong order that the
    // serialiser and the command share.
    EXPECT_TRUE(bytes.text.starts_with(R"({"assetId":")")) << bytes.text;
    EXPECT_EQ(bytes.text, declared_form(bytes.value)) << c.name;

    fs::path file = h.write_file(c.name, c.bytes);
    auto paths = h.call("import_image_paths", Json{{"paths", {file.string(), file.string()}}});
    ASSERT_TRUE(paths.resolved) << paths.text;
    // The second record may already carry the preview the first import started.
    EXPECT_EQ(paths.text, "[" + declared_form(paths.value[0]) + "," + declared_form(paths.value[1]) + "]") << c.name;
  }
  // The large image starts background work; it has to end while the harness and its folders still
  // exist.
  wait_for_preview_generation();
}

// Three paths, two contents at most: one file given twice, and a byte copy of it under the other
// extension. All must end in one blob.
TEST(ImportImagePaths, HeicIsStoredAsPngOncePerContent) {
  AssetHarness h;
  fs::path heic = h.write_file("Photo.HEIC", testing::make_heic({96, 64}));
  fs::path heif = h.write_file("copy.heif", testing::read_text(heic));
  auto out = h.call("import_image_paths", Json{{"paths", {heic.string(), heic.string(), heif.string()}}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  const Json& first = out.value[0];
  EXPECT_EQ(first["ext"], "png");
  EXPECT_EQ(first["mime"], "image/png");
  EXPECT_EQ(first["sourceName"], "Photo.HEIC");
  EXPECT_EQ(first["width"], 96);
  EXPECT_EQ(out.value[1]["assetId"], first["assetId"]);
  EXPECT_EQ(out.value[2]["assetId"], first["assetId"]);  // the conversion is deterministic
  const std::string stored = testing::read_text(h.blobs() / (first["assetId"].get<std::string>() + ".png"));
  // The asset id is the etag of the stored PNG, not of the HEIC source, which is why a conversion
  // that varied would give the same photo several ids.
  EXPECT_EQ(etag_for_bytes(stored), first["assetId"]);
  EXPECT_EQ(testing::decoded_info(stored).loader, "pngload_buffer");
  EXPECT_EQ(testing::names_in(h.blobs()).size(), 1u);
}

TEST(ImportImagePaths, StopsAtTheFirstFailure) {
  AssetHarness h;
  fs::path a = h.write_file("a.png", testing::make_png({3, 3}));
  fs::path c = h.write_file("c.png", testing::make_png({5, 5}));
  // The path is registered as chosen although no file stands there, so the failure expected below
  // is that of opening it.
  h.choose(PathChoice::OpenFile, h.temp.path() / "missing.png");
  auto out = h.call("import_image_paths", Json{{"paths", {a.string(), (h.temp.path() / "missing.png").string(), c.string()}}});
  EXPECT_TRUE(out.is_error("IoError"));
  EXPECT_EQ(out.message().rfind("Open image file: ", 0), 0u) << out.message();
  // 17 is the length of "Open image file: "; what follows it in the message must equal the error
  // given in the details.
  EXPECT_EQ(out.value["details"]["error"].get<std::string>(), out.message().substr(17));
  // The import is not undone: a.png, handled before the failure, stays stored, and c.png after it
  // is never reached.
  EXPECT_EQ(testing::names_in(h.blobs()), std::vector<std::string>{etag_for_bytes(testing::read_text(a)) + ".png"});
}

TEST(ImportImagePaths, RefusesBadPathsClearly) {
  AssetHarness h;
  fs::path image = h.write_file("real.png", testing::make_png({3, 3}));
  fs::create_directory(h.temp.path() / "folder.png");
  fs::create_symlink(image, h.temp.path() / "link.png");
  // A link to itself can never be resolved, so the open fails; the folder and the pipe below are
  // expected to fail at the reading step instead.
  fs::create_symlink(h.temp.path() / "loop.png", h.temp.path() / "loop.png");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((h.temp.path() / "pipe.png").c_str(), 0600), 0);
  h.write_file("fake.heic", "this is no image at all");
  // The header announces 100000 x 100000 pixels and no pixel data follows, so the refusal must not
  // depend on decoding such a picture.
  h.write_file("huge.heic", testing::png_header_only(100000, 100000));
  struct Case {
    std::string path;
    std::string code;  // empty: imported
    std::string message_start;
  };
  const std::string t = h.temp.path().string() + "/";
  // The names `noextension`, `.png` and `scan.TIFF` are not created: "InvalidFormat" instead of
  // "IoError" shows that the extension is judged before the disk is asked. A name that is a dot
  // and letters counts as having no extension. The explicit length 8 in the last case keeps the
  // NUL inside the string: 3 letters, the NUL and 4 characters of `.png`.
  const std::vector<Case> cases = {
      {t + "link.png", "", ""},
      {t + "noextension", "InvalidFormat", "Unsupported image format: "},
      {t + ".png", "InvalidFormat", "Unsupported image format: "},
      {t + "scan.TIFF", "InvalidFormat", "Unsupported image format: tiff"},
      {t + "folder.png", "IoError", "Read image file: "},
      {t + "loop.png", "IoError", "Open image file: "},
      {t + "pipe.png", "IoError", "Read image file: "},
      {t + "fake.heic", "InvalidFormat", "File is not an image or is damaged: fake.heic"},
      {t + "huge.heic", "InvalidFormat", "File is not an image or is damaged: huge.heic"},
      {t + std::string("nul\0.png", 8), "InvalidPath", "Image file contains a NUL byte"},
  };
  for (const auto& c : cases) {
    h.choose(PathChoice::OpenFile, c.path);
    auto out = h.call("import_image_paths", Json{{"paths", {c.path}}});
    if (c.code.empty()) {
      EXPECT_TRUE(out.resolved) << c.path << out.value.dump();
      continue;
    }
    EXPECT_TRUE(out.is_error(c.code)) << c.path << out.value.dump();
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
    // the rest of a message may hold a path or a system text.
    EXPECT_EQ(out.message().rfind(c.message_start, 0), 0u) << c.path << ": " << out.message();
  }
  // The one blob and the one record come from link.png, which is followed to real.png; the refused
  // paths leave nothing behind.
  EXPECT_EQ(testing::names_in(h.blobs()).size(), 1u);
  EXPECT_EQ(testing::names_in(h.meta()).size(), 1u);
}

// Bytes that are no image are refused by both imports, as an unreadable image is, and nothing is
// stored: random data, zero bytes, a text, and the bytes of a format the store does not keep. A
// file says it is no image, by name, not that a clipboard load failed.
TEST(ImageImports, BytesThatAreNoImageAreRefused) {
  std::string random(4096, '\0');
  std::uint32_t x = 12345;
  // The seed is fixed, so each run tests the same bytes. Unsigned 32-bit arithmetic wraps by
  // definition, and the top byte is taken because the low bits of such a generator repeat after
  // short periods.
  for (char& c : random) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"random data", random},
      {"no bytes at all", ""},
      {"zero bytes", std::string(4096, '\0')},
      {"a text", "this is no image at all"},
      {"a PNG signature and nothing after it", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"a TIFF image", testing::make_tiff({8, 8})},
  };
  for (const auto& c : cases) {
    // A new harness for each case, so the empty folders checked at the end speak for that case
    // alone.
    AssetHarness h;
    auto bytes = h.call("write_image_bytes", Json{{"bytes", byte_array(c.bytes)}, {"mime", "image/png"}});
    EXPECT_TRUE(bytes.is_error("InvalidFormat")) << c.name << bytes.value.dump();
    EXPECT_EQ(bytes.message(), "Decode image representation failed") << c.name;
    // The name ends in `.png` whatever the bytes are, so the extension passes and the content is
    // what gets refused, the TIFF included.
    const fs::path file = h.write_file("photo.png", c.bytes);
    h.choose(PathChoice::OpenFile, file.string());
    auto path = h.call("import_image_paths", Json{{"paths", {file.string()}}});
    EXPECT_TRUE(path.is_error("InvalidFormat")) << c.name << path.value.dump();
    EXPECT_EQ(path.message(), "File is not an image or is damaged: photo.png") << c.name;
    EXPECT_TRUE(testing::names_in(h.blobs()).empty()) << c.name;
    EXPECT_TRUE(testing::names_in(h.meta()).empty()) << c.name;
  }
}

// Starts each test from a settled store: both images are imported and the preview work is over.
// The helpers then change the files behind the commands, and `path` asks for the result.
struct AssetPathFixture : AssetHarness {
  // A stored 4000 x 10 PNG (needs a preview) and a small one (needs none).
  AssetPathFixture() {
    large = import(testing::make_png({4000, 10}), "png");
    small = import(testing::make_png({20, 10}), "png");
    wait_for_preview_generation();
  }
  AssetMeta import(const std::string& bytes, const std::string& ext) {
    // `ext` serves as the second half of the type, so a JPEG is imported as `jpeg`; `image/jpg`
    // would be refused. The record returned still says `jpg`.
    auto out = call("write_image_bytes", Json{{"bytes", byte_array(bytes)}, {"mime", "image/" + ext}});
    EXPECT_TRUE(out.resolved);
    // Read right after the import, before the constructor waits, so `large` may lack preview
    // fields that its file on disk gains later. A test that depends on them has to set them.
    return read_asset_meta(testing::read_text(meta() / (out.value["assetId"].get<std::string>() + ".json")));
  }
  testing::CallOutcome path(const std::string& id, const std::string& ext, Json prefer = nullptr) {
    Json args{{"assetId", id}, {"ext", ext}};
    // Null leaves the key out of the call altogether, which lets a test tell an absent preference
    // from an explicit false.
    if (!prefer.is_null()) args["preferPreview"] = prefer;
    return call("asset_path", args);
  }
  // Overwrites the metadata file directly, with no import and no preview work, so a test can build
  // states that the commands would not leave.
  void set_meta(const AssetMeta& m) { testing::write_text(meta() / (m.asset_id + ".json"), asset_meta_file_text(m)); }
  std::string blob(const AssetMeta& m) const { return (blobs() / (m.asset_id + "." + m.ext)).string(); }
  AssetMeta large, small;
};

// The steps build on each other: the preview file is removed early and not put back, and each
// later step changes only the metadata of the same asset. Moving a step changes what the next ones
// test.
TEST(AssetPath, FollowsTheDecisionTable) {
  AssetPathFixture f;
  const std::string preview = (f.previews() / (f.large.asset_id + ".jpg")).string();
  ASSERT_TRUE(fs::exists(preview));
  EXPECT_EQ(f.path(f.large.asset_id, "png", true).value, preview);
  // The extension is matched without regard to case, and the answer carries the stored spelling.
  EXPECT_EQ(f.path(f.large.asset_id, "PNG", false).value, f.blob(f.large));
  EXPECT_EQ(f.path(f.large.asset_id, "png").value, f.blob(f.large));  // absent means false
  EXPECT_EQ(f.path(f.small.asset_id, "png", true).value, f.blob(f.small));

  // Recorded, but the preview file is gone.
  fs::remove(preview);
  EXPECT_EQ(f.path(f.large.asset_id, "png", true).value, f.blob(f.large));
  // Not recorded and the rule holds: pending, whether or not a worker runs.
  AssetMeta unrecorded = f.large;
  // The three preview fields are cleared and the width of 4000 is kept: the image still calls for
  // a preview and none is recorded, which is the state that answers "PreviewPending".
  unrecorded.preview_ext.reset();
  unrecorded.preview_width.reset();
  unrecorded.preview_height.reset();
  f.set_meta(unrecorded);
  auto pending = f.path(f.large.asset_id, "png", true);
  EXPECT_TRUE(pending.is_error("PreviewPending"));
  EXPECT_EQ(pending.message(), "Preview is being generated");
  EXPECT_EQ(pending.value["details"], nullptr);
  // Another extension names no preview.
  AssetMeta odd = f.large;
  odd.preview_ext = "webp";
  f.set_meta(odd);
  EXPECT_EQ(f.path(f.large.asset_id, "png", true).value, f.blob(f.large));
  // Damaged or missing metadata: never pending.
  testing::write_text(f.meta() / (f.large.asset_id + ".json"), "{");
  // A lone brace is broken JSON. The original is still served, since without readable metadata
  // nothing says that a preview is due.
  EXPECT_EQ(f.path(f.large.asset_id, "png", true).value, f.blob(f.large));
  fs::remove(f.meta() / (f.large.asset_id + ".json"));
  EXPECT_EQ(f.path(f.large.asset_id, "png", true).value, f.blob(f.large));
}

// Covers a real asset under a wrong extension, ids one character short or long, an empty id, and
// ids that contain path parts. A preview is asked for each time, so none of them may answer
// "PreviewPending" either.
TEST(AssetPath, UnknownOrMalformedAssetsAreNotFound) {
  AssetPathFixture f;
  std::string upper = f.small.asset_id;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {f.small.asset_id, "jpg"},   {f.small.asset_id, "tiff"},           {f.small.asset_id.substr(1), "png"},
      {f.small.asset_id + "0", "png"}, {"../../../../etc/passwd", "png"}, {"", "png"},
      {upper, "png"},  // a different file name on a case-sensitive disk
      {f.small.asset_id.substr(0, 62) + "/.", "png"}};
  for (const auto& [id, ext] : cases) {
    auto out = f.path(id, ext, true);
    EXPECT_TRUE(out.is_error("NotFound")) << id << "." << ext;
    EXPECT_EQ(out.message(), "Asset not found");
  }
}

TEST(AssetPath, JpegInCapitalsFindsTheJpgBlob) {
  AssetPathFixture f;
  AssetMeta jpeg = f.import(testing::make_jpeg({10, 10}), "jpeg");
  // The request differs from the stored name in case and in spelling: `JPEG` has to become `jpg`
  // before the blob is looked up.
  EXPECT_EQ(f.path(jpeg.asset_id, "JPEG", true).value, f.blob(jpeg));
}

}  // namespace
}  // namespace velmor
