#include "formats/pptx_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>

#include "formats/pptx_xml.h"
#include "json/utf8.h"
#include "shell/user_files.h"

namespace velmor {

namespace {

constexpr std::string_view kPresentationPart = "ppt/presentation.xml";
constexpr std::string_view kPresentationRels = "ppt/_rels/presentation.xml.rels";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

std::vector<std::string> presentation_slide_order(PptxArchive& archive, const PptxLimits& limits) {
  std::string presentation_bytes, rels_bytes;
  try {
    presentation_bytes = archive.read_entry(kPresentationPart);
    rels_bytes = archive.read_entry(kPresentationRels);
  } catch (const PptxFailure&) {
    return slide_paths_fallback(archive);
  }
  pugi::xml_document presentation, rels;
  parse_pptx_part(presentation, std::move(presentation_bytes), "presentation.xml", limits.max_xml_depth);
  parse_pptx_part(rels, std::move(rels_bytes), "presentation.xml.rels", limits.max_xml_depth);

  std::map<std::string, std::string, std::less<>> targets;
  for_each_descendant(rels, [&](const pugi::xml_node& node) {
    if (!is_element(node, "Relationship")) return true;
    auto id = plain_attribute(node, "Id");
    auto target = plain_attribute(node, "Target");
    if (id && target) targets.insert_or_assign(std::string(*id), std::string(*target));
    return true;
  });

  std::vector<std::string> names;
  for_each_descendant(presentation, [&](const pugi::xml_node& node) {
    if (!is_element(node, "sldId")) return true;
    auto rel_id = namespaced_attribute(node, kRelationshipsNamespace, "id");
    if (!rel_id) return true;
    auto it = targets.find(*rel_id);
    if (it == targets.end()) return true;
    const std::string& target = it->second;
    names.push_back(target.starts_with("ppt/") ? target : "ppt/" + target);
    return true;
  });
  if (names.empty()) return slide_paths_fallback(archive);
  return names;
}

SlideParagraph read_paragraph(const pugi::xml_node& paragraph) {
  std::optional<std::uint32_t> level;
  std::string text;
  for (const pugi::xml_node& child : paragraph.children()) {
    if (is_element(child, "pPr")) {
      if (auto lvl = plain_attribute(child, "lvl"))
        if (auto value = parse_unsigned_32(*lvl)) level = *value;
      bool bullet = false, no_bullet = false;
      for_each_descendant(child, [&](const pugi::xml_node& n) {
        if (is_element(n, "buAutoNum") || is_element(n, "buChar") || is_element(n, "buFont")) bullet = true;
        if (is_element(n, "buNone")) no_bullet = true;
        return true;
      });
      if (bullet && !level) level = 0;
      if (no_bullet) level.reset();
    } else if (is_element(child, "r") || is_element(child, "fld")) {
      for_each_descendant(child, [&](const pugi::xml_node& n) {
        if (is_element(n, "t")) text += character_data(n);
        return true;
      });
    }
  }
  return SlideParagraph{trimmed(text), level};
}

void read_shape(const pugi::xml_node& shape, SlideContent& slide) {
  std::optional<std::string_view> placeholder_type;
  if (pugi::xml_node ph = first_descendant(shape, "ph")) placeholder_type = plain_attribute(ph, "type");
  pugi::xml_node body = first_descendant(shape, "txBody");
  if (!body) return;

  std::vector<SlideParagraph> paragraphs;
  for (const pugi::xml_node& child : body.children()) {
    if (!is_element(child, "p")) continue;
    SlideParagraph paragraph = read_paragraph(child);
    if (!paragraph.text.empty()) paragraphs.push_back(std::move(paragraph));
  }

  if (placeholder_type == "title" || placeholder_type == "ctrTitle") {
    std::string joined;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) joined += (i ? " " : "") + paragraphs[i].text;
    std::string title = trimmed(joined);
    if (!title.empty()) slide.title = std::move(title);
    return;
  }
  for (SlideParagraph& paragraph : paragraphs) slide.blocks.emplace_back(std::move(paragraph));
}

std::string cell_text(const pugi::xml_node& cell) {
  std::vector<std::string> lines;
  for_each_descendant(cell, [&](const pugi::xml_node& p) {
    if (!is_element(p, "p")) return true;
    std::string line;
    for_each_descendant(p, [&](const pugi::xml_node& t) {
      if (is_element(t, "t")) line += trimmed(character_data(t));
      return true;
    });
    if (!line.empty()) lines.push_back(std::move(line));
    return true;
  });
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

void read_table(const pugi::xml_node& table, SlideContent& slide) {
  std::vector<std::vector<std::string>> rows;
  for (const pugi::xml_node& tr : table.children()) {
    if (!is_element(tr, "tr")) continue;
    std::vector<std::string>& row = rows.emplace_back();
    for (const pugi::xml_node& tc : tr.children())
      if (is_element(tc, "tc")) row.push_back(cell_text(tc));
  }
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  for (auto& row : rows) row.resize(width);
  std::erase_if(rows, [](const std::vector<std::string>& row) {
    return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return cell.empty(); });
  });
  if (!rows.empty()) slide.blocks.emplace_back(SlideTable{std::move(rows)});
}

SlideContent read_slide(const pugi::xml_document& part) {
  SlideContent slide;
  for_each_descendant(part, [&](const pugi::xml_node& node) {
    if (is_element(node, "sp")) read_shape(node, slide);
    else if (is_element(node, "tbl")) read_table(node, slide);
    return true;
  });
  return slide;
}

PptxContent read_presentation(PptxArchive& archive, const PptxLimits& limits) {
  const std::vector<std::string> order = presentation_slide_order(archive, limits);
  if (order.size() > limits.max_slides)
    throw PptxFailure(fmt::format("Failed to read PPTX: it has more than {} slides", limits.max_slides));
  PptxContent content;
  for (const std::string& name : order) {
    pugi::xml_document part;
    parse_pptx_part(part, archive.read_entry(name), name, limits.max_xml_depth);
    SlideContent slide = read_slide(part);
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

std::variant<PptxContent, std::string> parse_pptx_bytes(std::string_view bytes, const PptxLimits& limits) {
  try {
    PptxArchive archive = PptxArchive::open_bytes(bytes, limits);
    return read_presentation(archive, limits);
  } catch (const PptxFailure& failure) {
    return std::string(failure.what());
  }
}

}  // namespace velmor
