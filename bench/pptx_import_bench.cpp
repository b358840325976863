// import_pptx on a generated 500-slide deck (a title, six bullets at three levels, a note and a
// 4×5 table per slide), beside the raw cost of taking the same package apart: `unzip -p` of
// every entry to /dev/null, in the same run. The import is synchronous, so its whole time holds
// the thread that delivers commands.
//
// Usage: velmor_bench_pptx_import [slides ...]   (default 500)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <vector>
#include <zip.h>

#include "formats/pptx_import.h"
#include "formats/pptx_convert.h"
#include "formats/pptx_reader.h"
#include "shell/app_state.h"
#include "vault/vault_paths.h"

namespace velmor::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Times each call of f on its own and answers the middle of the sorted times, so one slow run does
// not move the figure. With 7 runs that is index 3, the fourth fastest; an even count gives the
// upper of the two middle times. The vector is indexed without a check, so runs must be at least
// 1.
double median_of(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(seconds_since(t0));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The number n goes only into the title and the bullet texts, so all slides have nearly the same
// size and the package grows in step with the slide count.
std::string slide_xml(std::size_t n) {
  std::string body;
  // i % 3 gives the levels 0, 1, 2, 0, 1, 2.
  for (int i = 0; i < 6; ++i)
    body += fmt::format("<a:p><a:pPr lvl=\"{}\"><a:buChar char=\"•\"/></a:pPr><a:r><a:rPr lang=\"en-US\"/>"
                        "<a:t>Point {} of slide {}, with a few words to make it realistic</a:t></a:r></a:p>",
                        i % 3, i, n);
  // The note is a seventh paragraph of the body shape, without level or bullet, and not a separate
  // notes part of the package.
  body += "<a:p><a:r><a:t>A closing note for the speaker's audience.</a:t></a:r></a:p>";
  std::string rows;
  for (int r = 0; r < 5; ++r) {
    rows += "<a:tr h=\"370840\">";
    for (int c = 0; c < 4; ++c) rows += fmt::format("<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>R{}C{}</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>", r, c);
    rows += "</a:tr>";
  }
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>"
      "<p:txBody><a:p><a:r><a:t>Slide {}</a:t></a:r></a:p></p:txBody></p:sp>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Body\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr>"
      "<p:txBody><a:bodyPr/>{}</p:txBody></p:sp>"
      "<p:graphicFrame><a:graphic><a:graphicData><a:tbl>{}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>"
      "</p:spTree></p:cSld></p:sld>",
      n, body, rows);
}

void write_deck(const fs::path& path, std::size_t slides) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) std::abort();
  std::vector<std::string> keep;  // libzip reads the buffers when the archive is closed
  // The sources hold raw pointers into these strings. Short strings may keep their bytes inside
  // the string object, so a reallocation could move them; slides + 2 entries are added, which
  // stays within the reserved count.
  keep.reserve(slides * 2 + 2);
  auto add = [&](const std::string& name, std::string bytes) {
    keep.push_back(std::move(bytes));
    // The final 0 tells libzip not to free the buffer: keep owns the bytes and must outlive
    // zip_close.
    zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) std::abort();
  };
  std::string ids, rels;
  // Numbering starts at 1 because 256 is the lowest slide id the format allows. Slide 1 gets id
  // 256 and rId1, and the relationship rId1 leads to slides/slide1.xml; the three numbers must
  // stay in step.
  for (std::size_t i = 1; i <= slides; ++i) {
    ids += fmt::format("<p:sldId id=\"{}\" r:id=\"rId{}\"/>", 255 + i, i);
    rels += fmt::format("<Relationship Id=\"rId{}\" Type=\"slide\" Target=\"slides/slide{}.xml\"/>", i, i);
  }
  add("ppt/presentation.xml",
      "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:sldIdLst>" + ids +
          "</p:sldIdLst></p:presentation>");
  add("ppt/_rels/presentation.xml.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels + "</Relationships>");
  for (std::size_t i = 1; i <= slides; ++i) add(fmt::format("ppt/slides/slide{}.xml", i), slide_xml(i));
  // The package is written only here, so a failure means there is no usable deck to measure.
  if (zip_close(archive) != 0) std::abort();
}

void run(std::size_t slides) {
  std::string pattern = (fs::temp_directory_path() / "velmor-pptx-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  // mkdtemp has replaced the X's in pattern by now, so the path must not be taken earlier.
  const fs::path dir = pattern;
  const fs::path deck = dir / "deck.pptx";
  write_deck(deck, slides);
  const fs::path root = dir / "vault";
  if (!ensure_vault_layout(root).ok()) std::abort();
  AppState state(dir / "data");

  const std::string unzip = fmt::format("unzip -p '{}' > /dev/null", deck.string());
  const int runs = 7;
  (void)std::system(unzip.c_str());
  // The time includes starting the shell and unzip, not just the unpacking. Both this and the
  // import are medians over the same number of runs.
  const double reference = median_of(runs, [&] {
    if (std::system(unzip.c_str()) != 0) std::abort();
  });
  // All runs share one vault and one state, so a later run starts from whatever the earlier ones
  // left there.
  const double import = median_of(runs, [&] {
    auto page = import_pptx(state, root, deck.string(), std::nullopt);
    if (!page) {
      std::fprintf(stderr, "import failed: %s\n", page.error().message.c_str());
      std::exit(1);
    }
  });
  // Checking the variant keeps a quick failure from being counted as a fast parse.
  const double parse = median_of(runs, [&] {
    if (!std::holds_alternative<PptxContent>(parse_pptx(deck))) std::abort();
  });
  // Parsed once more outside the timing, so that the next figure holds the conversion alone.
  auto content = std::get<PptxContent>(parse_pptx(deck));
  Json doc;
  // The document of the last run stays in doc and becomes the content of the sample page below.
  const double convert = median_of(runs, [&] { doc = pptx_to_tiptap_doc("deck", content); });
  PageFile sample;
  sample.id = "x";
  sample.content = doc;
  const double text = median_of(runs, [&] { (void)page_file_pretty_text(sample); });
  std::printf("\n== %zu slides, %.1f MB package, %.1f MB page file\n", slides, fs::file_size(deck) / 1e6,
              page_file_pretty_text(sample).size() / 1e6);
  std::printf("  %-40s %9.2f ms\n", "unzip -p of every entry (reference)", reference * 1e3);
  // Each part is timed in separate runs, not inside import_pptx, so the parts need not add up to
  // its time. A ratio divides by the unzip time: 30 ms beside 20 ms prints as x 1.50.
  std::printf("  %-40s %9.2f ms   x%6.2f of reference\n", "  of which parse_pptx", parse * 1e3, parse / reference);
  std::printf("  %-40s %9.2f ms   x%6.2f of reference\n", "  of which pptx_to_tiptap_doc", convert * 1e3, convert / reference);
  std::printf("  %-40s %9.2f ms   x%6.2f of reference\n", "  of which the page file's text", text * 1e3, text / reference);
  std::printf("  %-40s %9.2f ms   x%6.2f of reference (target <= 2)\n", "import_pptx", import * 1e3, import / reference);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmor::bench

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  // strtoull answers 0 for text that does not begin with a number, which asks for a deck without
  // slides.
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {500};
  for (std::size_t n : sizes) velmor::bench::run(n);
}
