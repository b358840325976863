#pragma once
// The XML rules of the PowerPoint reader: parts are read as UTF-8 (ill-formed bytes replaced),
// a document type declaration is refused (so no entity is ever declared or expanded), elements
// are matched by local name, and nesting is bounded. A part is streamed: its bytes go through
// the parser in pieces as they come out of the archive and its events are handed over as they
// are read, so nothing holds the part or a tree of it, whatever its size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

class PptxArchive;

// One start tag's attributes as the parser gives them: name, value, name, value, …, null.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The attribute given under exactly this name (prefix included).
  std::optional<std::string_view> find(std::string_view name) const;
  const char** pairs() const { return pairs_; }

 private:
  const char** pairs_;
};

// What a reader of one part is told, in document order.
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  // `depth` is the element's own level: 1 for the root element.
  virtual void start(std::string_view local, const XmlAttributes& attributes, std::uint32_t depth) = 0;
  virtual void end(std::string_view local, std::uint32_t depth) = 0;
  // Character data (CDATA included, entities resolved) standing directly inside the innermost
  // open element, at `depth`; one run may come in several pieces.
  virtual void text(std::string_view piece, std::uint32_t depth) = 0;
};

// Streams the archive entry through the parser; throws PptxFailure "Failed to parse {label}: …"
// for the XML, and the archive's own failures for the entry.
void stream_pptx_part(PptxArchive& archive, std::string_view entry, std::string_view label, std::uint32_t max_depth,
                      XmlEvents& events);

// The same over bytes held in memory (tests).
void parse_pptx_part_bytes(std::string_view bytes, std::string_view label, std::uint32_t max_depth, XmlEvents& events);

// The element's name without its prefix.
std::string_view local_name(std::string_view qualified);

// Turns pieces of bytes into valid UTF-8 with the same replacements `utf8_with_replacement`
// makes on the whole: a sequence cut between two pieces is held back until the next.
class Utf8Stream {
 public:
  // The repaired text of everything given so far that can be decided.
  std::string_view feed(std::string_view piece);
  // The rest, at the end of the input.
  std::string_view finish();

 private:
  std::string carry_;
  std::string out_;
};

}  // namespace velmor
