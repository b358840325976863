#include "formats/pptx_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>

#include "formats/pptx_xml.h"
#include "json/utf8.h"
#include "user_files/user_files.h"

namespace velmor {

namespace {

constexpr std::string_view kPresentationPart = "ppt/presentation.xml";
constexpr std::string_view kPresentationRels = "ppt/_rels/presentation.xml.rels";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

// The relationship map of the presentation part: every Relationship element, the later one
// winning.
class RelsReader : public XmlEvents {
 public:
  std::map<std::string, std::string, std::less<>> targets;

  void start(std::string_view local, const XmlAttributes& attributes, std::uint32_t) override {
    if (local != "Relationship") return;
    auto id = attributes.find("Id");
    auto target = attributes.find("Target");
    if (id && target) targets.insert_or_assign(std::string(*id), std::string(*target));
  }
  void end(std::string_view, std::uint32_t) override {}
  void text(std::string_view, std::uint32_t) override {}
};

// The relationship ids of the sldId elements in document order, each read from the first
// attribute named "id" whose prefix is bound (on the element or an ancestor) to the
// relationships namespace.
class PresentationReader : public XmlEvents {
 public:
  std::vector<std::string> rel_ids;

  void start(std::string_view local, const XmlAttributes& attributes, std::uint32_t depth) override {
    for (const char** at = attributes.pairs(); at[0]; at += 2) {
      std::string_view name = at[0];
      if (name.starts_with("xmlns:")) bindings_.push_back({depth, std::string(name.substr(6)), std::string(at[1])});
    }
    if (local != "sldId") return;
    for (const char** at = attributes.pairs(); at[0]; at += 2) {
      std::string_view qualified = at[0];
      const std::size_t colon = qualified.find(':');
      if (colon == std::string_view::npos || qualified.substr(colon + 1) != "id") continue;
      const std::string_view prefix = qualified.substr(0, colon);
      if (prefix == "xmlns") continue;
      if (namespace_of(prefix) != kRelationshipsNamespace) continue;
      rel_ids.emplace_back(at[1]);
      return;
    }
  }
  void end(std::string_view, std::uint32_t depth) override {
    while (!bindings_.empty() && bindings_.back().depth == depth) bindings_.pop_back();
  }
  void text(std::string_view, std::uint32_t) override {}

 private:
  struct Binding {
    std::uint32_t depth;
    std::string prefix, ns;
  };
  std::optional<std::string_view> namespace_of(std::string_view prefix) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
      if (it->prefix == prefix) return std::string_view(it->ns);
    return std::nullopt;
  }
  std::vector<Binding> bindings_;
};

std::vector<std::string> presentation_slide_order(PptxArchive& archive, const PptxLimits& limits) {
  // Both parts must be there and within bounds, or the slides go by number.
  auto presentation_size = archive.readable_entry_size(kPresentationPart);
  if (!presentation_size || !archive.readable_entry_size(kPresentationRels, *presentation_size))
    return slide_paths_fallback(archive);
  PresentationReader presentation;
  RelsReader rels;
  try {
    stream_pptx_part(archive, kPresentationPart, "presentation.xml", limits.max_xml_depth, presentation);
    stream_pptx_part(archive, kPresentationRels, "presentation.xml.rels", limits.max_xml_depth, rels);
  } catch (const PptxEntryFailure&) {
    return slide_paths_fallback(archive);
  }
  std::vector<std::string> names;
  for (const std::string& rel_id : presentation.rel_ids) {
    auto it = rels.targets.find(rel_id);
    if (it == rels.targets.end()) continue;
    const std::string& target = it->second;
    names.push_back(target.starts_with("ppt/") ? target : "ppt/" + target);
  }
  if (names.empty()) return slide_paths_fallback(archive);
  return names;
}

// One slide part read as it streams by. What it keeps is the slide's content and, while an
// element is open, a few values per open element of interest (nesting is bounded), so memory
// follows the text kept, not the size of the part.
//
// The rules are those of a walk over the whole tree: every `sp` (shape) and `tbl` (table) at any
// depth gives its content in the document order of its start tag, before the content of the
// shapes and tables inside it. A shape's paragraphs are the `p` children of its first `txBody`
// descendant, its title decided by its first `ph` descendant; a paragraph's text is the
// character data of every `t` inside its `r` and `fld` children, its level read from its `pPr`
// children; a table's rows are its `tr` children, their cells the `tc` children, a cell's lines
// the text of every `p` inside it (each `t` trimmed), empty lines dropped.
class SlideReader : public XmlEvents {
 public:
  SlideReader(std::uint64_t& kept, std::uint64_t max_kept) : kept_(kept), max_kept_(max_kept) {}

  SlideContent take() {
    SlideContent slide;
    for (Piece& piece : pieces_) {
      if (auto* title = std::get_if<std::string>(&piece))
        slide.title = std::move(*title);
      else
        slide.blocks.push_back(std::move(std::get<SlideBlock>(piece)));
    }
    return slide;
  }

  void start(std::string_view local, const XmlAttributes& attributes, std::uint32_t depth) override {
    Frame frame;
    frame.serial = ++serial_;
    const Frame* parent = frames_.empty() ? nullptr : &frames_.back();
    if (local == "sp") {
      frame.collector = true;
      collectors_.push_back(Collector{depth, true});
      ++shapes_without_ph_;
      ++shapes_without_body_;
    } else if (local == "tbl") {
      frame.collector = true;
      collectors_.push_back(Collector{depth, false});
    } else if (local == "tr") {
      if (parent && parent->collector && !collectors_.back().shape) {
        frame.row = true;
        collectors_.back().row.clear();
      }
    } else if (local == "tc") {
      if (parent && parent->row) {
        frame.cell = true;
        cells_.push_back(Cell{depth, {}});
      }
    } else if (local == "txBody") {
      if (shapes_without_body_ > 0) {
        for (Collector& c : collectors_)
          if (c.shape && c.body == 0) {
            c.body = frame.serial;
            frame.body = true;
            --shapes_without_body_;
          }
      }
    } else if (local == "ph") {
      if (shapes_without_ph_ > 0) {
        auto type = attributes.find("type");
        for (Collector& c : collectors_)
          if (c.shape && !c.has_ph) {
            c.has_ph = true;
            if (type) c.ph_type = std::string(*type);
            --shapes_without_ph_;
          }
      }
    } else if (local == "p") {
      if (parent && parent->body) {
        frame.paragraph = true;
        paragraphs_.push_back(Paragraph{depth, parent->serial});
      }
      if (!cells_.empty()) {
        frame.line = true;
        lines_.push_back(Line{depth, {}, {}});
      }
    } else if (local == "pPr") {
      if (Paragraph* p = paragraph_at(depth - 1)) {
        frame.ppr = true;
        if (auto lvl = attributes.find("lvl"))
          if (auto value = parse_unsigned_32(*lvl)) p->level = *value;
        p->ppr_depth = depth;
        p->bullet = p->no_bullet = false;
        ++open_pprs_;
      }
    } else if (local == "r" || local == "fld") {
      if (Paragraph* p = paragraph_at(depth - 1)) {
        frame.run = true;
        p->run_depth = depth;
        ++open_runs_;
      }
    } else if (local == "t") {
      frame.t = true;
      texts_.push_back(Text{depth, open_runs_ > 0 || !lines_.empty()});
    }
    if (open_pprs_ > 0 && (local == "buAutoNum" || local == "buChar" || local == "buFont" || local == "buNone")) {
      for (Paragraph& p : paragraphs_) {
        if (p.ppr_depth == 0 || p.ppr_depth >= depth) continue;
        if (local == "buNone")
          p.no_bullet = true;
        else
          p.bullet = true;
      }
    }
    frames_.push_back(frame);
  }

  void text(std::string_view piece, std::uint32_t depth) override {
    if (texts_.empty() || texts_.back().depth != depth || !texts_.back().relevant) return;
    texts_.back().own.append(piece);
  }

  void end(std::string_view, std::uint32_t depth) override {
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.t) end_text();
    if (frame.run) {
      paragraph_at(depth - 1)->run_depth = 0;
      --open_runs_;
    }
    if (frame.ppr) {
      Paragraph& p = *paragraph_at(depth - 1);
      if (p.bullet && !p.level) p.level = 0;
      if (p.no_bullet) p.level.reset();
      p.ppr_depth = 0;
      --open_pprs_;
    }
    if (frame.line) end_line();
    if (frame.paragraph) end_paragraph();
    if (frame.cell) end_cell();
    if (frame.row) end_row();
    if (frame.collector) end_collector();
  }

 private:
  using Piece = std::variant<std::string, SlideBlock>;  // a title, or a block

  struct Frame {
    std::uint64_t serial = 0;  // the element's number in document order, from 1
    bool collector = false, row = false, cell = false, body = false, paragraph = false, line = false, ppr = false,
         run = false, t = false;
  };
  struct Collector {
    std::uint32_t depth;
    bool shape;
    // Shapes.
    std::uint64_t body = 0;  // the serial of its first txBody, 0 before it
    bool has_ph = false;
    std::optional<std::string> ph_type;
    std::vector<SlideParagraph> paragraphs;
    // Tables.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::size_t width = 0;
    std::uint64_t cells = 0;
    // What the shapes and tables inside it gave, in the order of their start tags.
    std::vector<Piece> following;
  };
  struct Paragraph {
    std::uint32_t depth;
    std::uint64_t body;  // the serial of the txBody it stands in
    std::optional<std::uint32_t> level;
    std::string text;
    std::uint32_t ppr_depth = 0, run_depth = 0;
    bool bullet = false, no_bullet = false;
  };
  struct Cell {
    std::uint32_t depth;
    std::vector<std::string> lines;
  };
  // A `p` inside a cell: its line, and the lines of the `p` elements inside it.
  struct Line {
    std::uint32_t depth;
    std::string text;
    std::vector<std::string> after;
  };
  // An open `t`: its own character data, and what the `t` elements inside it gave (as
  // paragraph text and as trimmed line text), which follows its own in document order.
  struct Text {
    std::uint32_t depth;
    bool relevant;
    std::string own, nested_raw, nested_trimmed;
  };

  Paragraph* paragraph_at(std::uint32_t depth) {
    return !paragraphs_.empty() && paragraphs_.back().depth == depth ? &paragraphs_.back() : nullptr;
  }

  void keep(std::uint64_t items) {
    kept_ += items;
    if (kept_ > max_kept_)
      throw PptxFailure(fmt::format("Failed to read PPTX: it holds more than {} paragraphs and table cells", max_kept_));
  }

  void end_text() {
    Text t = std::move(texts_.back());
    texts_.pop_back();
    if (!t.relevant) return;
    std::string raw = std::move(t.own);
    std::string trim = trimmed(raw);
    raw += t.nested_raw;
    trim += t.nested_trimmed;
    const std::uint32_t outer = texts_.empty() ? 0 : texts_.back().depth;
    // Readers that began outside the enclosing `t` take this text through it, after its own.
    bool through_outer = false;
    for (Paragraph& p : paragraphs_) {
      if (p.run_depth == 0) continue;
      if (p.run_depth < outer)
        through_outer = true;
      else
        p.text += raw;
    }
    for (Line& line : lines_) {
      if (line.depth < outer)
        through_outer = true;
      else
        line.text += trim;
    }
    if (through_outer) {
      texts_.back().nested_raw += raw;
      texts_.back().nested_trimmed += trim;
    }
  }

  void end_line() {
    Line line = std::move(lines_.back());
    lines_.pop_back();
    std::vector<std::string> out;
    if (!line.text.empty()) out.push_back(std::move(line.text));
    for (std::string& l : line.after) out.push_back(std::move(l));
    if (out.empty()) return;
    const std::uint32_t outer = lines_.empty() ? 0 : lines_.back().depth;
    bool through_outer = false;
    for (Cell& cell : cells_) {
      if (cell.depth < outer)
        through_outer = true;
      else
        cell.lines.insert(cell.lines.end(), out.begin(), out.end());
    }
    if (through_outer) {
      auto& after = lines_.back().after;
      after.insert(after.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
    }
  }

  void end_paragraph() {
    Paragraph p = std::move(paragraphs_.back());
    paragraphs_.pop_back();
    std::string text = trimmed(p.text);
    if (text.empty()) return;
    for (Collector& c : collectors_) {
      if (!c.shape || c.body != p.body) continue;
      keep(1);
      c.paragraphs.push_back(SlideParagraph{text, p.level});
    }
  }

  void end_cell() {
    Cell cell = std::move(cells_.back());
    cells_.pop_back();
    std::string text;
    for (std::size_t i = 0; i < cell.lines.size(); ++i) text += (i ? "\n" : "") + cell.lines[i];
    Collector& table = collectors_.back();
    table.row.push_back(std::move(text));
    if (++table.cells + kept_ > max_kept_) keep(table.cells);
  }

  void end_row() {
    Collector& table = collectors_.back();
    table.width = std::max(table.width, table.row.size());
    const bool empty = std::all_of(table.row.begin(), table.row.end(), [](const std::string& cell) { return cell.empty(); });
    // An empty row would be dropped once the rows are equally wide; only its width counts.
    if (empty)
      table.cells -= table.row.size();
    else
      table.rows.push_back(std::move(table.row));
    table.row.clear();
  }

  void end_collector() {
    Collector c = std::move(collectors_.back());
    collectors_.pop_back();
    std::vector<Piece> out;
    if (c.shape) {
      if (c.body == 0) --shapes_without_body_;
      if (!c.has_ph) --shapes_without_ph_;
      if (c.body != 0) {
        if (c.ph_type == "title" || c.ph_type == "ctrTitle") {
          std::string joined;
          for (std::size_t i = 0; i < c.paragraphs.size(); ++i) joined += (i ? " " : "") + c.paragraphs[i].text;
          std::string title = trimmed(joined);
          if (!title.empty()) out.emplace_back(std::move(title));
        } else {
          for (SlideParagraph& paragraph : c.paragraphs) out.emplace_back(SlideBlock(std::move(paragraph)));
        }
      }
    } else if (!c.rows.empty()) {
      const std::uint64_t cells = static_cast<std::uint64_t>(c.rows.size()) * c.width;
      keep(cells);
      for (auto& row : c.rows) row.resize(c.width);
      out.emplace_back(SlideBlock(SlideTable{std::move(c.rows)}));
    }
    for (Piece& piece : c.following) out.push_back(std::move(piece));
    std::vector<Piece>& into = collectors_.empty() ? pieces_ : collectors_.back().following;
    for (Piece& piece : out) into.push_back(std::move(piece));
  }

  std::uint64_t& kept_;
  std::uint64_t max_kept_;
  std::vector<Frame> frames_;
  std::vector<Collector> collectors_;
  std::vector<Paragraph> paragraphs_;
  std::vector<Cell> cells_;
  std::vector<Line> lines_;
  std::vector<Text> texts_;
  std::uint64_t serial_ = 0;
  std::size_t shapes_without_ph_ = 0, shapes_without_body_ = 0, open_pprs_ = 0, open_runs_ = 0;
  std::vector<Piece> pieces_;
};

PptxContent read_presentation(PptxArchive& archive, const PptxLimits& limits) {
  const std::vector<std::string> order = presentation_slide_order(archive, limits);
  if (order.size() > limits.max_slides)
    throw PptxFailure(fmt::format("Failed to read PPTX: it has more than {} slides", limits.max_slides));
  PptxContent content;
  std::uint64_t kept = 0;
  for (const std::string& name : order) {
    SlideReader reader(kept, limits.max_kept_items);
    stream_pptx_part(archive, name, name, limits.max_xml_depth, reader);
    SlideContent slide = reader.take();
    if (slide.title || !slide.blocks.empty()) content.slides.push_back(std::move(slide));
  }
  return content;
}

}  // namespace

std::optional<std::uint32_t> parse_unsigned_32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t extract_slide_num(std::string_view entry_name) {
  const std::size_t slash = entry_name.rfind('/');
  std::string_view rest = slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1);
  while (rest.starts_with("slide")) rest.remove_prefix(5);
  while (rest.ends_with(".xml")) rest.remove_suffix(4);
  return parse_unsigned_32(rest).value_or(0);
}

std::vector<std::string> slide_paths_fallback(PptxArchive& archive) {
  std::vector<std::string> names = archive.openable_entry_names();
  std::erase_if(names, [](const std::string& name) {
    return !(name.starts_with("ppt/slides/slide") && name.ends_with(".xml"));
  });
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return extract_slide_num(a) < extract_slide_num(b);
  });
  return names;
}

std::variant<PptxContent, std::string> parse_pptx(const std::filesystem::path& path, const PptxLimits& limits) {
  // A named pipe or a device would block the open or never end: only a regular file is read.
  UniqueFd file;
  if (auto error = open_regular_file(path, FinalLink::Follow, file)) return "Failed to open PPTX file: " + error.message();
  const int fd = file.release();
  try {
    PptxArchive archive = PptxArchive::open_fd(fd, limits);
    return read_presentation(archive, limits);
  } catch (const PptxFailure& failure) {
    return std::string(failure.what());
  }
}

std::variant<SlideContent, std::string> read_slide_part_bytes(std::string_view bytes, const PptxLimits& limits) {
  try {
    std::uint64_t kept = 0;
    SlideReader reader(kept, limits.max_kept_items);
    parse_pptx_part_bytes(bytes, "slide.xml", limits.max_xml_depth, reader);
    return reader.take();
  } catch (const PptxFailure& failure) {
    return std::string(failure.what());
  }
}

std::variant<PptxContent, std::string> parse_pptx_bytes(std::string_view bytes, const PptxLimits& limits) {
  try {
    PptxArchive archive = PptxArchive::open_bytes(bytes, limits);
    return read_presentation(archive, limits);
  } catch (const PptxFailure& failure) {
    return std::string(failure.what());
  }
}

}  // namespace velmor
