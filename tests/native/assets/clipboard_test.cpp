// Clipboard exchange through the dispatcher with an in-memory clipboard: what a paste imports,
// what a copy leaves, and how file lists and payloads are read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/asset_meta.h"
#include "assets/image_codec.h"
#include "assets/clipboard_exchange.h"
#include "assets/image_fixtures.h"
#include "vault/atomic_write.h"

namespace velmor {
namespace {

using testing::AssetHarness;

// No-break space, ideographic space and paragraph separator are trimmed like ASCII blanks, while
// blanks inside the text stay. The byte FF is not valid UTF-8 and comes through unchanged instead
// of failing the call.
TEST(ClipboardText, TrimsUnicodeWhiteSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  a b \n", "a b"}, {"\t\r\n", ""}, {"\u00A0\u3000x\u2029", "x"}, {"", ""}, {"\xFF x", "\xFF x"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

// A blank payload counts as none, but the trimming only decides that: a payload that is kept goes
// on with its blanks. In the invalid case C3 opens a two-byte character and 28 cannot continue it.
TEST(ClipboardText, FigurePayloadRule) {
  EXPECT_EQ(figure_payload_from(std::string(" {\"a\":1}\n")), " {\"a\":1}\n");  // kept untrimmed
  EXPECT_FALSE(figure_payload_from(std::string(" \n\t")));
  EXPECT_FALSE(figure_payload_from(std::string("")));
  EXPECT_FALSE(figure_payload_from(std::string("\xC3\x28")));  // not UTF-8
  EXPECT_FALSE(figure_payload_from(std::nullopt));
}

// Blanks and angle brackets are stripped from the ends first. Percent escapes are decoded only in
// a file URL, whose host must be empty or localhost and whose query and fragment are dropped. A
// bad escape or an encoded null byte rejects the line, and the scheme is matched in lower case
// only.
TEST(ClipboardFileList, LinesNamePathsOrNothing) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/tmp/a.png", "/tmp/a.png"},
      {"  /tmp/a b.png  ", "/tmp/a b.png"},
      {"/tmp/a%20b.png", "/tmp/a%20b.png"},  // a plain path is taken as written
      {"file:///tmp/a%20b.png", "/tmp/a b.png"},
      {"<file:///tmp/x.png>", "/tmp/x.png"},
      {"<<>>file://localhost/tmp/x.png>>", "/tmp/x.png"},
      {"file:///tmp/x.png?query#frag", "/tmp/x.png"},
      {"file://otherhost/tmp/x.png", std::nullopt},
      {"file:///tmp/%zz.png", std::nullopt},
      {"file:///tmp/%00.png", std::nullopt},
      {"FILE:///tmp/x.png", std::nullopt},
      {"# a comment", std::nullopt},
      {"relative/x.png", std::nullopt},
      {"~/x.png", std::nullopt},
      {"https://example.com/x.png", std::nullopt},
      {"<>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, path] : cases) EXPECT_EQ(candidate_line_path(line), path) << line;
}

TEST(ClipboardFileList, FirstReadableImageFileWins) {
  AssetHarness h;
  fs::path jpeg = h.write_file("Holiday.JPEG", testing::make_jpeg({4, 4}));
  fs::path heic = h.write_file("phone.heic", testing::make_heic({16, 16}));
  fs::path text = h.write_file("notes.txt", "x");
  const std::string missing = (h.temp.path() / "missing.png").string();
  // The first text yields nothing: a comment, a HEIC file and a text file. In the second, "copy"
  // is no path and the PNG does not exist, so the search reaches the JPEG. Both kinds of line
  // ending occur.
  auto found = first_clipboard_file_image({"# comment\r\nfile://" + heic.string() + "\r\n" + text.string(),
                                           "copy\n" + missing + "\nfile://" + jpeg.string() + "\n"});
  ASSERT_TRUE(found);
  // The extension is normalised for the store, while the source name keeps its own spelling.
  EXPECT_EQ(found->ext, "jpg");
  EXPECT_EQ(found->source_name, "Holiday.JPEG");
  EXPECT_EQ(found->bytes, testing::read_text(jpeg));
  EXPECT_FALSE(first_clipboard_file_image({heic.string(), text.string(), missing}));
}

// The answer to a paste and the outcome of its import arrive separately: the command answers, and
// an event tells how the import ended. This harness joins the two, so that a test can look at both
// once paste returns.
struct PasteHarness : AssetHarness {
  testing::FakeClipboard& clipboard() { return app.fake_clipboard; }
  testing::CallOutcome paste(Json args = Json::object()) {
    auto out = call("import_image_from_clipboard", std::move(args));
    // The import goes on in the background after the command has answered. Without this wait a
    // test could read the events before the outcome is among them.
    wait_for_clipboard_imports();
    return out;
  }
  // Events pile up over the life of a harness, so a test that pastes several times sees the
  // earlier outcomes too, oldest first. Events that do not begin with the clipboard prefix are
  // left out.
  std::vector<testing::EmittedEvent> clipboard_events() {
    std::vector<testing::EmittedEvent> out;
    for (auto& e : app.events())
      if (e.event.rfind("velmor:clipboard-", 0) == 0) out.push_back(e);
    return out;
  }
};

// The direct case: the answer is the figure payload with its blanks kept, and the event carries
// the same payload beside the stored record. The import id is null because the paste gave none.
TEST(ClipboardPaste, PngDataIsImportedAsClipboardPng) {
  PasteHarness h;
  const std::string png = testing::make_png({12, 9});
  h.clipboard().offer({{kClipboardPngType, png}, {kClipboardFigureType, "  {\"assetId\":\"a\"}\n"}});
  auto out = h.paste();
  ASSERT_TRUE(out.resolved);
  EXPECT_EQ(out.value, "  {\"assetId\":\"a\"}\n");
  auto events = h.clipboard_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, kClipboardImportCompleteEvent);
  EXPECT_EQ(events[0].payload["velmorPayload"], "  {\"assetId\":\"a\"}\n");
  const Json& asset = events[0].payload["asset"];
  // Written as the page compares it: the record's keys in declared order.
  EXPECT_EQ(events[0].payload_text, R"({"asset":)" + serialize_asset_meta_response(read_asset_meta(asset.dump())) +
                                        R"(,"velmorPayload":"  {\"assetId\":\"a\"}\n","importId":null})");
  // The id is computed from the bytes that were offered, so PNG data has to reach the store
  // without being encoded again.
  EXPECT_EQ(asset["assetId"], etag_for_bytes(png));
  EXPECT_EQ(asset["ext"], "png");
  EXPECT_EQ(asset["sourceName"], "clipboard.png");
  EXPECT_EQ(asset["width"], 12);
}

// An empty answer and a null answer differ: the empty string says an image is being imported
// without a payload, null says there is no image. Inside the event the missing payload is null.
TEST(ClipboardPaste, BlankPayloadAnswersEmptyAndCarriesNull) {
  PasteHarness h;
  h.clipboard().offer({{kClipboardPngType, testing::make_png({3, 3})}, {kClipboardFigureType, " \n "}});
  auto out = h.paste();
  EXPECT_EQ(out.value, "");
  ASSERT_EQ(h.clipboard_events().size(), 1u);
  EXPECT_EQ(h.clipboard_events()[0].payload["velmorPayload"], nullptr);
}

TEST(ClipboardPaste, TiffIsConvertedToPng) {
  PasteHarness h;
  // Four bands, so the picture has alpha. Reading the stored blob back below shows that the
  // conversion kept it.
  h.clipboard().offer({{kClipboardTiffType, testing::make_tiff({20, 10, 4})}});
  auto out = h.paste();
  EXPECT_EQ(out.value, "");
  auto events = h.clipboard_events();
  ASSERT_EQ(events.size(), 1u);
  const Json& asset = events[0].payload["asset"];
  EXPECT_EQ(asset["ext"], "png");
  EXPECT_EQ(asset["sourceName"], "clipboard.png");
  EXPECT_EQ(asset["width"], 20);
  const std::string stored = testing::read_text(h.blobs() / (asset["assetId"].get<std::string>() + ".png"));
  EXPECT_EQ(testing::decoded_info(stored).bands, 4);  // alpha kept
}

// A PNG type that is offered but empty still settles the choice between PNG and TIFF: the TIFF is
// never asked for, although it holds a good image. The search goes straight on to the file list.
TEST(ClipboardPaste, EmptyPngSkipsTiffAndSearchesFiles) {
  PasteHarness h;
  fs::path file = h.write_file("shot.webp", testing::make_webp({7, 7}));
  h.clipboard().offer({{kClipboardPngType, ""},
                       {kClipboardTiffType, testing::make_tiff({5, 5})},
                       {kClipboardUriListType, "file://" + file.string() + "\r\n"}});
  auto out = h.paste();
  EXPECT_EQ(out.value, "");
  auto requested = h.clipboard().requested();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), kClipboardTiffType), 0);
  auto events = h.clipboard_events();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].event, kClipboardImportCompleteEvent) << events[0].payload.dump();
  const Json& asset = events[0].payload["asset"];
  EXPECT_EQ(asset["ext"], "webp");
  EXPECT_EQ(asset["sourceName"], "shot.webp");
}

// Each source fails in turn: there is no PNG, the TIFF does not decode, and the copied-files entry
// holds only its "copy" line. The path is finally found in the clipboard's plain text, the second
// argument of offer.
TEST(ClipboardPaste, UnreadableTiffFallsBackToTheFileListAndTheText) {
  PasteHarness h;
  fs::path file = h.write_file("a.GIF", testing::make_gif({7, 7}));
  h.clipboard().offer({{kClipboardTiffType, "not a tiff"}, {kClipboardCopiedFilesType, "copy\n"}}, file.string());
  auto out = h.paste();
  ASSERT_TRUE(out.resolved);
  ASSERT_EQ(h.clipboard_events().size(), 1u);
  EXPECT_EQ(h.clipboard_events()[0].payload["asset"]["ext"], "gif");
}

TEST(ClipboardPaste, NothingUsableAnswersNullWithoutEvent) {
  PasteHarness h;
  fs::path heic = h.write_file("p.heic", testing::make_heic({16, 16}));
  // Among these are a HEIC file, a real image that a paste does not import, and a figure payload
  // with no image beside it. Neither is enough for an answer other than null.
  const std::vector<std::pair<std::vector<ClipboardEntry>, std::optional<std::string>>> cases = {
      {{}, std::nullopt},
      {{}, std::string("some words")},
      {{{kClipboardUriListType, "file://" + heic.string()}}, std::nullopt},
      {{{kClipboardPngType, ""}}, std::nullopt},
      {{{kClipboardFigureType, "{}"}}, std::nullopt},
  };
  for (const auto& [entries, text] : cases) {
    h.clipboard().offer(entries, text);
    auto out = h.paste();
    ASSERT_TRUE(out.resolved);
    EXPECT_EQ(out.value, nullptr);
  }
  EXPECT_TRUE(h.clipboard_events().empty());
  EXPECT_TRUE(testing::names_in(h.blobs()).empty());
}

// An owner that gives up part way through a large image: the short data is asked for again,
// never stored, and the paste fails aloud unless the clipboard also names an image file.
TEST(ClipboardPaste, APngCutShortIsAskedAgainThenFailsAloud) {
  PasteHarness h;
  const std::string png = testing::make_png({40, 30});
  // Makes sure the picture is whole before it is cut, so that the cases below fail because of the
  // cut and not because of the picture.
  ASSERT_TRUE(is_whole_png(png));
  fs::path file = h.write_file("named.gif", testing::make_gif({7, 7}));
  struct Case {
    std::string data;
    std::vector<ClipboardEntry> beside;
    const char* outcome;
  };
  // Losing one byte only damages the end of the closing chunk; header and pixels are still there,
  // so a look at the header would not notice. The outcome is either "failed" or the extension of
  // the image that should be imported instead.
  const std::vector<Case> cases = {
      {png.substr(0, png.size() - 1), {}, "failed"},
      {png.substr(0, png.size() / 2), {}, "failed"},
      {"not a png at all", {}, "failed"},
      {png.substr(0, 40), {{kClipboardUriListType, "file://" + file.string() + "\r\n"}}, "gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome + std::to_string(c.data.size()));
    std::vector<ClipboardEntry> entries{{kClipboardPngType, c.data}};
    for (const auto& e : c.beside) entries.push_back(e);
    h.clipboard().offer(entries);
    // The cases share one harness, so its logs already hold the entries of earlier cases. Both
    // counts are taken before the paste, and only what is added after them is judged.
    const std::size_t asked_before = h.clipboard().requested().size();
    const std::size_t events_before = h.clipboard_events().size();
    auto out = h.paste({{"importId", "cut"}});
    ASSERT_TRUE(out.resolved);
    EXPECT_EQ(out.value, "") << "the page waits for the outcome";
    auto requested = h.clipboard().requested();
    // Two requests: the first read and a single repeat. A third would mean that a broken owner is
    // asked over and over.
    EXPECT_EQ(std::count(requested.begin() + asked_before, requested.end(), kClipboardPngType), 2);
    auto events = h.clipboard_events();
    ASSERT_EQ(events.size(), events_before + 1);
    if (std::string(c.outcome) == "failed") {
      EXPECT_EQ(events.back().event, kClipboardImportFailedEvent);
      EXPECT_EQ(events.back().payload_text, R"({"importId":"cut"})");
    } else {
      EXPECT_EQ(events.back().event, kClipboardImportCompleteEvent);
      EXPECT_EQ(events.back().payload["asset"]["ext"], c.outcome);
    }
  }
  // The last case may leave its GIF in the store, so the folder need not be empty; what must not
  // be there is a PNG.
  for (const auto& name : testing::names_in(h.blobs())) EXPECT_NE(name.substr(name.size() - 4), ".png") << name;
}

TEST(ClipboardPaste, AFailedBackgroundImportIsAnnounced) {
  PasteHarness h;
  h.clipboard().offer({{kClipboardPngType, testing::make_png({3, 3})}});
  // With the blob folder gone the image is still read from the clipboard, so the paste answers as
  // usual, and the failure comes only when the import tries to store it. The event is then the
  // only sign of it.
  fs::remove_all(h.blobs());
  auto out = h.paste();
  EXPECT_EQ(out.value, "");
  auto events = h.clipboard_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, kClipboardImportFailedEvent);
  EXPECT_EQ(events[0].payload, nullptr);
}

// The three pictures are 3, 4 and 5 pixels wide, so the width in an event shows which image it
// belongs to, independently of the id. The third paste fails and must still carry its own id, or
// the page could not tell which paste to give up.
TEST(ClipboardPaste, EachOutcomeNamesThePasteItAnswers) {
  PasteHarness h;
  h.clipboard().offer({{kClipboardPngType, testing::make_png({3, 3})}});
  h.paste({{"importId", "first"}});
  h.clipboard().offer({{kClipboardPngType, testing::make_png({4, 4})}});
  h.paste({{"importId", "second"}});
  h.clipboard().offer({{kClipboardPngType, testing::make_png({5, 5})}});
  fs::remove_all(h.blobs());
  h.paste({{"importId", "third"}});
  auto events = h.clipboard_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload["importId"], "first");
  EXPECT_EQ(events[0].payload["asset"]["width"], 3);
  EXPECT_EQ(events[1].payload["importId"], "second");
  EXPECT_EQ(events[1].payload["asset"]["width"], 4);
  EXPECT_EQ(events[2].event, kClipboardImportFailedEvent);
  EXPECT_EQ(events[2].payload_text, R"({"importId":"third"})");
}

// Both commands treat a missing clipboard like one with nothing usable in it and answer null.
TEST(ClipboardPaste, NoClipboardMeansNoImage) {
  PasteHarness h;
  h.app.has_clipboard = false;
  EXPECT_EQ(h.paste().value, nullptr);
  EXPECT_EQ(h.call("read_clipboard_text").value, nullptr);
}

// The second offer has no text, so the answer must turn to null and not repeat the text read
// before.
TEST(ClipboardReadText, AnswersTheTextUntrimmedOrNull) {
  PasteHarness h;
  h.clipboard().offer({}, std::string("  two lines\n"));
  EXPECT_EQ(h.call("read_clipboard_text").value, "  two lines\n");
  h.clipboard().offer({});
  EXPECT_EQ(h.call("read_clipboard_text").value, nullptr);
}

TEST(ClipboardCopy, LeavesPngAndThePayloadWhenNotBlank) {
  PasteHarness h;
  fs::path image = h.write_file("photo.jpg", testing::make_jpeg({30, 20}));
  // The file is a JPEG, so the entry read below must be the product of a conversion. The payload
  // has blanks around it to show that they are only used to decide whether it is blank, not
  // removed.
  auto out = h.call("copy_image_to_clipboard", Json{{"path", image.string()}, {"velmorPayload", " {\"x\":1} "}});
  ASSERT_TRUE(out.resolved) << out.value.dump();
  EXPECT_EQ(out.value, nullptr);
  auto entries = h.clipboard().entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].type, kClipboardPngType);
  EXPECT_EQ(testing::decoded_info(entries[0].bytes).loader, "pngload_buffer");
  EXPECT_EQ(testing::decoded_info(entries[0].bytes).width, 30);
  EXPECT_EQ(entries[1].type, kClipboardFigureType);
  EXPECT_EQ(entries[1].bytes, " {\"x\":1} ");

  // A payload of blanks and a null one are both treated as absent. The single entry also shows
  // that a copy replaces the clipboard's contents: the payload of the copy above is gone.
  for (const Json& blank : {Json(" \t"), Json(nullptr)}) {
    ASSERT_TRUE(h.call("copy_image_to_clipboard", Json{{"path", image.string()}, {"velmorPayload", blank}}).resolved);
    ASSERT_EQ(h.clipboard().entries().size(), 1u);
  }
}

// A file far larger than the decode limit is refused before it is read: a gigabyte of zero bytes
// (sparse, so the disk holds none of it), and a small PNG the gigabyte follows. Each is converted
// by a fresh run of this program, whose peak memory is its own.
TEST(ClipboardCopy, ALargeFileIsNeverHeldInMemory) {
  testing::TempDir t;
  const std::string png = testing::make_png({4, 4});
  // The two files test different things. Zero bytes are no image at all, while the second file
  // begins with a PNG that decodes, so only its size gives a reason to refuse it.
  for (const bool image_first : {false, true}) {
    const fs::path big = t.path() / (image_first ? "image-then-gigabyte.png" : "gigabyte.png");
    {
      const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      if (image_first) {
        ASSERT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
      }
      // Extends the file to 1073741824 bytes without writing them. In the second round the PNG
      // stays at the front and the zeros follow it.
      ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
      ::close(fd);
    }
    // The filter and the variable's text are named strings because the argument and environment
    // lists hold bare pointers into them; both must live until the child has been started.
    const std::string filter = "--gtest_filter=ClipboardCopyChild.ConvertsTheFileItIsGiven";
    const std::string file = "VELMOR_CLIPBOARD_COPY_FILE=" + big.string();
    char* argv[] = {const_cast<char*>("velmor_tests"), const_cast<char*>(filter.c_str()), const_cast<char*>("--gtest_brief=1"),
                    nullptr};
    // The child gets this process's whole environment and one variable more, which tells it the
    // file. The list must end with a null pointer, as the argument list does.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(file.c_str()));
    env.push_back(nullptr);
    pid_t child = 0;
    // On Linux this path leads to the running program itself, so the test does not depend on where
    // the binary lies or how it was called.
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    struct rusage usage {};
    // wait4 collects the exit status and the resource usage of this one child together, so the
    // figure of the first round does not mix with the second.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    // The child's own expectations reach this test only through its exit code, and a child ended
    // by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << big;
    // The limit is 512 times 1024 KiB, or 512 MiB: half the size of the file, so a run that held
    // the whole file in memory would go over it.
    EXPECT_LT(usage.ru_maxrss, 512 * 1024) << big << ": the run's peak memory in KiB";
  }
}

// Run only by the test above, in a process of its own.
TEST(ClipboardCopyChild, ConvertsTheFileItIsGiven) {
  const char* file = std::getenv("VELMOR_CLIPBOARD_COPY_FILE");
  // In an ordinary run of all tests the variable is not set and there is no file to convert, so
  // the test skips itself instead of failing.
  if (!file) GTEST_SKIP() << "run by ClipboardCopy.ALargeFileIsNeverHeldInMemory";
  Result<std::string> out = png_bytes_from_image_path(file);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().code, "InvalidFormat");
  EXPECT_EQ(out.error().message, "Load image for clipboard failed");
}

TEST(ClipboardCopy, FailuresLeaveTheClipboardAsTheyFoundIt) {
  PasteHarness h;
  h.clipboard().offer({{"text/plain", "keep"}});
  fs::path not_image = h.write_file("fake.png", "no image here");
  // A file that is no image, a path with nothing there and a folder: all three give the same code
  // and message.
  for (const std::string& path : {not_image.string(), (h.temp.path() / "missing.png").string(), h.temp.path().string()}) {
    h.choose(PathChoice::OpenFile, path);
    auto out = h.call("copy_image_to_clipboard", Json{{"path", path}});
    EXPECT_TRUE(out.is_error("InvalidFormat")) << path;
    EXPECT_EQ(out.message(), "Load image for clipboard failed");
  }
  // The conversion comes before the clipboard is touched, so a file that cannot be converted
  // causes no write at all.
  EXPECT_EQ(h.clipboard().writes(), 0);

  fs::path image = h.write_file("ok.png", testing::make_png({4, 4}));
  // Now the image is good and the clipboard refuses. The separate error code lets the caller tell
  // this from a file that could not be read.
  h.clipboard().refuse_all(true);
  auto refused = h.call("copy_image_to_clipboard", Json{{"path", image.string()}});
  EXPECT_TRUE(refused.is_error("ClipboardWriteFailed"));
  EXPECT_EQ(refused.message(), "Write image to system clipboard failed");
  EXPECT_TRUE(h.clipboard().entries().empty());
}

TEST(ClipboardCopy, ARefusedPayloadStillLeavesTheImage) {
  PasteHarness h;
  fs::path image = h.write_file("ok.png", testing::make_png({4, 4}));
  // The fake now takes one entry at most, so image and payload together are too many. The copy
  // still resolves and leaves the PNG alone: losing the payload is no reason to lose the image.
  h.clipboard().refuse_more_than(1);
  auto out = h.call("copy_image_to_clipboard", Json{{"path", image.string()}, {"velmorPayload", "{}"}});
  ASSERT_TRUE(out.resolved);
  auto entries = h.clipboard().entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, kClipboardPngType);
}

TEST(ClipboardCopy, PngBytesAreTheSameForTheSameImage) {
  PasteHarness h;
  // HEIC can be copied out although a paste does not import it, because the copy converts it to
  // PNG first.
  fs::path image = h.write_file("a.heic", testing::make_heic({40, 30}));
  ASSERT_TRUE(h.call("copy_image_to_clipboard", Json{{"path", image.string()}}).resolved);
  std::string first = h.clipboard().entries()[0].bytes;
  ASSERT_TRUE(h.call("copy_image_to_clipboard", Json{{"path", image.string()}}).resolved);
  EXPECT_EQ(h.clipboard().entries()[0].bytes, first);
  // Chunk names stand as plain text in a PNG, so a search finds them. A time chunk could make two
  // copies of one image differ, and an Exif chunk would carry the photo's metadata along to
  // wherever it is pasted.
  EXPECT_EQ(first.find("tIME"), std::string::npos);
  EXPECT_EQ(first.find("eXIf"), std::string::npos);
}

}  // namespace
}  // namespace velmor
