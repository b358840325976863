// Every import stores only a picture that decodes whole: bytes from the page, files by path, and
// the clipboard (its PNG data and the files it names). A picture cut short (a clipboard transfer
// broken off, a copy not finished) or one that is only a header is refused, and nothing of it
// is stored; the whole one is stored with its own size.
#include <gtest/gtest.h>

#include "assets/asset_meta.h"
#include "assets/clipboard_exchange.h"
#include "assets/editor_preview.h"
#include "assets/image_check.h"
#include "assets/image_fixtures.h"
#include "assets/image_header.h"
#include "vault/atomic_write.h"

namespace velmor {
namespace {

using testing::AssetHarness;
using testing::byte_array;

// The shortest start of the picture whose header reads: all a decoder could trust before.
std::string header_only(const std::string& whole) {
  for (std::size_t n = 1; n <= whole.size(); ++n)
    if (read_image_header(std::string_view(whole).substr(0, n))) return whole.substr(0, n);
  ADD_FAILURE() << "no header";
  return whole;
}

struct Format {
  const char* ext;
  const char* mime;
  std::string whole;
};

struct Variant {
  const char* name;
  std::string (*make)(const std::string& whole);
  bool stored;
};

struct ImportOutcome {
  bool stored = false;
  std::string message;  // the refusal's, or the failed paste's event name
};

ImportOutcome import_bytes(AssetHarness& h, const Format& f, const std::string& bytes) {
  auto out = h.call("write_image_bytes", Json{{"bytes", byte_array(bytes)}, {"mime", f.mime}, {"sourceName", "x"}});
  if (out.resolved) return {true, ""};
  EXPECT_TRUE(out.is_error("InvalidFormat")) << out.text;
  return {false, out.message()};
}

ImportOutcome import_path(AssetHarness& h, const Format& f, const std::string& bytes) {
  const fs::path file = h.write_file(std::string("Picture.") + f.ext, bytes);
  auto out = h.call("import_image_paths", Json{{"paths", {file.string()}}});
  if (out.resolved) return {true, ""};
  EXPECT_TRUE(out.is_error("InvalidFormat")) << out.text;
  return {false, out.message()};
}

ImportOutcome paste(AssetHarness& h, std::vector<ClipboardEntry> entries) {
  const std::size_t before = h.app.events().size();
  h.app.fake_clipboard.offer(std::move(entries));
  auto out = h.call("import_image_from_clipboard", Json::object());
  wait_for_clipboard_imports();
  EXPECT_EQ(out.value, "") << out.text;
  const auto events = h.app.events();
  if (events.size() != before + 1) {
    ADD_FAILURE() << "one outcome per paste, got " << events.size() - before;
    return {};
  }
  return {events.back().event == kClipboardImportCompleteEvent, events.back().event};
}

ImportOutcome paste_file(AssetHarness& h, const Format& f, const std::string& bytes) {
  const fs::path file = h.write_file(std::string("Pasted.") + f.ext, bytes);
  return paste(h, {{kClipboardUriListType, "file://" + file.string() + "\r\n"}});
}

ImportOutcome paste_png_data(AssetHarness& h, const Format&, const std::string& bytes) {
  return paste(h, {{kClipboardPngType, bytes}});
}

TEST(WholeImages, EveryImportStoresOnlyAPictureThatDecodesWhole) {
  // Photo-like enough that every cut falls inside the picture's data.
  const testing::ImageShape shape{120, 90};
  const std::vector<Format> formats = {
      {"png", "image/png", testing::make_png(shape)},
      {"jpg", "image/jpeg", testing::make_jpeg(shape)},
      {"gif", "image/gif", testing::make_gif(shape)},
      {"webp", "image/webp", testing::make_webp(shape)},
  };
  const std::vector<Variant> variants = {
      {"whole", [](const std::string& w) { return w; }, true},
      {"only its header", header_only, false},
      {"cut at half", [](const std::string& w) { return w.substr(0, w.size() / 2); }, false},
      {"its last tenth missing", [](const std::string& w) { return w.substr(0, w.size() - w.size() / 10); }, false},
  };
  struct Path {
    const char* name;
    ImportOutcome (*run)(AssetHarness&, const Format&, const std::string&);
    bool png_only;
    std::string refusal;  // the message, "Picture.<ext>" standing for the file's name
  };
  const std::vector<Path> paths = {
      {"bytes from the page", import_bytes, false, "Decode image representation failed"},
      {"a path", import_path, false, "File is not an image or is damaged: Picture.<ext>"},
      {"a file the clipboard names", paste_file, false, std::string(kClipboardImportFailedEvent)},
      {"the clipboard's PNG data", paste_png_data, true, std::string(kClipboardImportFailedEvent)},
  };
  for (const Format& f : formats) {
    for (const Variant& v : variants) {
      const std::string bytes = v.make(f.whole);
      for (const Path& p : paths) {
        if (p.png_only && std::string_view(f.ext) != "png") continue;
        SCOPED_TRACE(std::string(f.ext) + ", " + v.name + ", by " + p.name);
        AssetHarness h;
        ImportOutcome out = p.run(h, f, bytes);
        EXPECT_EQ(out.stored, v.stored) << out.message;
        const auto blobs = testing::names_in(h.blobs());
        if (!v.stored) {
          std::string refusal = p.refusal;
          if (auto at = refusal.find("<ext>"); at != std::string::npos) refusal.replace(at, 5, f.ext);
          EXPECT_EQ(out.message, refusal);
          EXPECT_TRUE(blobs.empty());
          EXPECT_TRUE(testing::names_in(h.meta()).empty());
          continue;
        }
        ASSERT_EQ(blobs.size(), 1u);
        AssetMeta meta = read_asset_meta(testing::read_text(h.meta() / (etag_for_bytes(bytes) + ".json")));
        EXPECT_EQ(meta.width, 120u);
        EXPECT_EQ(meta.height, 90u);
      }
    }
  }
}

// The check itself: what it answers for each kind of bytes, and the size it reads.
TEST(WholeImages, TheCheckNamesWhyAPictureIsRefused) {
  const std::string png = testing::make_png({40, 30});
  struct Case {
    const char* name;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"a whole PNG", png, true},
      {"a whole PNG with bytes after its end", png + "trailing", true},
      {"a JPEG large enough to decode shrunk", testing::make_jpeg({640, 480}), true},
      {"a JPEG cut short", testing::make_jpeg({640, 480}).substr(0, 2000), false},
      {"a header claiming 100000 x 100000", testing::png_header_only(100000, 100000), false},
      {"HEIF bytes", testing::make_heic({16, 16}), false},
      {"TIFF bytes", testing::make_tiff({16, 16}), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    ImageCheck checked = check_whole_image(c.bytes);
    EXPECT_EQ(checked.header.has_value(), c.whole) << c.name << ": " << checked.failure;
    EXPECT_EQ(checked.failure.empty(), c.whole) << c.name;
  }
  EXPECT_EQ(check_whole_image(png).header->width, 40u);
}

}  // namespace
}  // namespace velmor
