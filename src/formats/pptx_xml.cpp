/*
 * Feeds a PowerPoint XML part through expat in pieces and passes its tags and text to an XmlEvents
 * reader. Bytes first go through Utf8Stream, which repairs ill-formed UTF-8, then into PartParser,
 * whose static handlers find their object through expat's user data. A refusal or a reader's
 * failure is stored while expat is on the stack and thrown after XML_Parse returns. The archive
 * and in-memory entry points differ in where the pieces come from; run_parser drives both and
 * closes the input with Utf8Stream::finish.
 */
#include "formats/pptx_xml.h"

#include <cstring>
#include <expat.h>
#include <fmt/format.h>
#include <memory>

#include "formats/pptx_archive.h"
#include "json/utf8.h"

namespace velmor {

std::optional<std::string_view> XmlAttributes::find(std::string_view name) const {
  for (const char** at = pairs_; at && at[0]; at += 2)
    if (name == at[0]) return std::string_view(at[1]);
  return std::nullopt;
}

std::string_view local_name(std::string_view name) {
  // "a:tbl" gives "tbl"; a name without a colon comes back whole. The result views the argument's
  // memory, so it lasts no longer than that.
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

namespace {

// How many bytes a sequence starting with this lead byte claims (1 for anything else).
std::size_t claimed_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Where an unfinished sequence at the end of `bytes` begins, or bytes.size() when none.
std::size_t unfinished_tail(std::string_view bytes) {
  const std::size_t n = bytes.size();
  // A sequence is at most four bytes, so an unfinished one has its lead within the last three. For
  // a tail of E2 82, the second step back finds E2, which claims 3 bytes but has 2, so the cut is
  // at n - 2; with E2 82 AC the claim is met and nothing is held.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if (b < 0x80) return n;
    if (b >= 0xC0) return claimed_length(b) > back ? n - back : n;
  }
  return n;
}

}  // namespace

// The returned view points into out_, so the next feed or finish overwrites it; use it before
// calling again.
std::string_view Utf8Stream::feed(std::string_view piece) {
  std::string_view whole = piece;
  if (!carry_.empty()) {
    carry_.append(piece);
    whole = carry_;
  }
  const std::size_t cut = unfinished_tail(whole);
  std::string_view decided = whole.substr(0, cut);
  // A decided prefix ends where the decoder starts a new sequence, so repairing it alone gives
  // what repairing the whole would give there.
  if (is_valid_utf8(decided))
    out_.assign(decided);
  else
    out_ = utf8_with_replacement(decided);
  // `whole` may view carry_ itself, so the tail is copied out before carry_ is replaced.
  std::string rest(whole.substr(cut));
  carry_ = std::move(rest);
  return out_;
}

std::string_view Utf8Stream::finish() {
  out_ = utf8_with_replacement(carry_);
  carry_.clear();
  return out_;
}

namespace {

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

class PartParser {
 public:
  PartParser(std::string_view label, std::uint32_t max_depth, XmlEvents& events)
      : label_(label), max_depth_(max_depth), events_(events), parser_(XML_ParserCreate("UTF-8")) {
    if (!parser_) throw PptxFailure(fmt::format("Failed to parse {}: out of memory", label_));
    XML_Parser p = parser_.get();
    // expat keeps this raw address for the handlers, so the object must stay in place while
    // parsing.
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &PartParser::on_start, &PartParser::on_end);
    XML_SetCharacterDataHandler(p, &PartParser::on_text);
    XML_SetStartDoctypeDeclHandler(p, &PartParser::on_doctype);
    XML_SetEntityDeclHandler(p, &PartParser::on_entity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  void feed(std::string_view bytes, bool last) {
    // Pieces are at most 64 KiB (plus a held-back sequence), well within the parser's int.
    if (XML_Parse(parser_.get(), bytes.data(), static_cast<int>(bytes.size()), last ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_OK)
      return;
    fail_now();
  }

 private:
  [[noreturn]] void fail_now() {
    // After XML_StopParser, expat's own error code says just that parsing was aborted, so the
    // stored reason is used first.
    if (refusal_) throw PptxFailure(fmt::format("Failed to parse {}: {}", label_, *refusal_));
    const XML_Error code = XML_GetErrorCode(parser_.get());
    // The byte index counts repaired text, so earlier replacements can shift it from the offset in
    // the entry.
    throw PptxFailure(fmt::format("Failed to parse {}: {} at byte {}", label_, XML_ErrorString(code),
                                  XML_GetCurrentByteIndex(parser_.get())));
  }

  void refuse(std::string text) {
    if (!refusal_) refusal_ = std::move(text);
    // expat may still deliver some callbacks after a stop, which is why the element and text
    // handlers check refusal_ first.
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  static void on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto& me = *static_cast<PartParser*>(self);
    if (me.refusal_) return;
    if (++me.depth_ > me.max_depth_)
      return me.refuse(fmt::format("elements are nested deeper than {} levels", me.max_depth_));
    me.guard([&] { me.events_.start(local_name(name), XmlAttributes(attributes), me.depth_); });
  }

  static void on_end(void* self, const XML_Char* name) {
    auto& me = *static_cast<PartParser*>(self);
    if (me.refusal_) return;
    me.guard([&] { me.events_.end(local_name(name), me.depth_); });
    // Lowered after the event so that end reports the same depth as the matching start.
    --me.depth_;
  }

  static void on_text(void* self, const XML_Char* text, int length) {
    auto& me = *static_cast<PartParser*>(self);
    if (me.refusal_ || length <= 0) return;
    me.guard([&] { me.events_.text(std::string_view(text, static_cast<std::size_t>(length)), me.depth_); });
  }

  static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<PartParser*>(self)->refuse("document type declarations are not allowed");
  }

  static void on_entity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {
    static_cast<PartParser*>(self)->refuse("document type declarations are not allowed");
  }

  // A reader's failure must not unwind through the C parser: it is kept and thrown once the
  // parser has returned.
  template <class F>
  void guard(F&& f) {
    try {
      f();
    } catch (const PptxFailure& failure) {
      reader_failure_ = std::make_unique<PptxFailure>(failure);
      refuse(failure.what());
    }
  }

 public:
  void rethrow_reader_failure() {
    if (reader_failure_) throw *reader_failure_;
  }

 private:
  std::string label_;
  std::uint32_t max_depth_;
  XmlEvents& events_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::uint32_t depth_ = 0;
  std::optional<std::string> refusal_;
  std::unique_ptr<PptxFailure> reader_failure_;
};

void run_parser(PartParser& parser, Utf8Stream& utf8, const std::function<void(const std::function<void(std::string_view)>&)>& source) {
  try {
    source([&](std::string_view piece) { parser.feed(utf8.feed(piece), false); });
    // The final call is needed even with no bytes left: it releases a held-back tail and lets
    // expat report a document that ended early.
    parser.feed(utf8.finish(), true);
  } catch (const PptxFailure&) {
    // A reader's failure keeps its own message here, in place of the "Failed to parse" wrapper
    // that fail_now put around it. The archive's failures leave reader_failure_ empty and pass on
    // unchanged.
    parser.rethrow_reader_failure();
    throw;
  }
}

}  // namespace

void stream_pptx_part(PptxArchive& archive, std::string_view entry, std::string_view label, std::uint32_t max_depth,
                      XmlEvents& events) {
  PartParser parser(label, max_depth, events);
  Utf8Stream utf8;
  run_parser(parser, utf8, [&](const std::function<void(std::string_view)>& sink) { archive.stream_entry(entry, sink); });
}

void parse_pptx_part_bytes(std::string_view bytes, std::string_view label, std::uint32_t max_depth, XmlEvents& events) {
  PartParser parser(label, max_depth, events);
  Utf8Stream utf8;
  run_parser(parser, utf8, [&](const std::function<void(std::string_view)>& sink) {
    constexpr std::size_t kPiece = 64u << 10;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) sink(bytes.substr(at, kPiece));
  });
}

}  // namespace velmor
