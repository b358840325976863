#include "json/page_text_layout.h"

#include <cstring>

#include "json/fast_page_reader.h"

namespace velmor {

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// A walk over the structural index of a JSON text that the parse found valid, so every
// bracket has its match and every key its colon.
class LayoutWalk {
 public:
  LayoutWalk(std::string_view bytes, const std::uint32_t* at, std::uint32_t count, std::vector<std::uint32_t>& closes)
      : bytes_(bytes), at_(at), count_(count), closes_(closes) {
    // Each bracket's match, found in one pass, so a value is stepped over without walking it.
    closes_.resize(count);
    std::vector<std::uint32_t>& open = open_brackets();
    open.clear();
    for (std::uint32_t k = 0; k < count; ++k) {
      const char m = bytes_[at_[k]];
      if (m == '{' || m == '[') {
        open.push_back(k);
      } else if ((m == '}' || m == ']') && !open.empty()) {
        closes_[open.back()] = k;
        open.pop_back();
      }
    }
    balanced_ = open.empty();
    escapes_ = std::memchr(bytes_.data(), '\\', bytes_.size()) != nullptr;
  }

  bool balanced() const { return balanced_; }

  char mark(std::uint32_t k) const { return k < count_ ? bytes_[at_[k]] : '\0'; }

  // The bytes between a string's quotes; nothing unless the value at `k` is a string without
  // escapes.
  std::optional<ByteRange> string_at(std::uint32_t k) const {
    if (mark(k) != '"' || k + 1 >= count_) return std::nullopt;
    const std::uint32_t open = at_[k];
    std::uint32_t close = at_[k + 1];
    while (close > open + 1 && bytes_[close - 1] != '"') --close;  // white space before the next mark
    if (close <= open + 1) return std::nullopt;
    const ByteRange range{open + 1, close - 1 - (open + 1)};
    if (escapes_ && std::memchr(bytes_.data() + range.start, '\\', range.size)) return std::nullopt;
    return range;
  }

  // Whether the string at `k` is `key` as written: a key with an escape is never one of ours, and
  // the quote after the name closes the string, since the name's last byte is no backslash.
  bool key_is(std::uint32_t k, std::string_view key) const {
    if (mark(k) != '"') return false;
    const std::size_t start = at_[k] + 1, end = start + key.size();
    if (end >= bytes_.size() || bytes_[end] != '"') return false;
    for (std::size_t i = 0; i < key.size(); ++i)
      if (bytes_[start + i] != key[i]) return false;
    return true;
  }

  // The mark after the value starting at `k`.
  std::uint32_t after_value(std::uint32_t k) const {
    const char c = mark(k);
    return c == '{' || c == '[' ? closes_[k] + 1 : k + 1;
  }

  // Calls `member(key, value)` with the marks of each member of the object at `k`, in order.
  template <class Member>
  bool each_member(std::uint32_t k, Member&& member) const {
    if (mark(k) != '{') return false;
    std::uint32_t m = k + 1;
    if (mark(m) == '}') return true;
    for (;;) {
      if (mark(m) != '"' || mark(m + 1) != ':') return false;
      member(m, m + 2);
      const std::uint32_t next = after_value(m + 2);
      if (mark(next) == ',') m = next + 1;
      else return mark(next) == '}';
    }
  }

  template <class Element>
  bool each_element(std::uint32_t k, Element&& element) const {
    if (mark(k) != '[') return false;
    std::uint32_t e = k + 1;
    if (mark(e) == ']') return true;
    for (;;) {
      element(e);
      const std::uint32_t next = after_value(e);
      if (mark(next) == ',') e = next + 1;
      else return mark(next) == ']';
    }
  }

  // The value of the last member named `key`, or kNone.
  std::uint32_t last_member(std::uint32_t object, std::string_view key) const {
    std::uint32_t found = kNone;
    each_member(object, [&](std::uint32_t k, std::uint32_t v) {
      if (key_is(k, key)) found = v;
    });
    return found;
  }

  bool has_type(std::uint32_t node, std::string_view type) const {
    if (mark(node) != '{') return false;
    const std::uint32_t t = last_member(node, "type");
    return t != kNone && key_is(t, type);
  }

  // The texts of a node and its children as the search walk takes them: the node's own last
  // "text" first, then its last "content". False where a text cannot be placed.
  bool texts(std::uint32_t value, std::vector<ByteRange>& out) const {
    if (mark(value) == '[') {
      bool ok = true;
      return each_element(value, [&](std::uint32_t e) { ok = ok && texts(e, out); }) && ok;
    }
    if (mark(value) != '{') return true;
    std::uint32_t text = kNone, content = kNone;
    each_member(value, [&](std::uint32_t k, std::uint32_t v) {
      if (key_is(k, "text")) text = v;
      else if (key_is(k, "content")) content = v;
    });
    if (text != kNone && mark(text) == '"') {
      auto range = string_at(text);
      if (!range) return false;
      out.push_back(*range);
    }
    return content == kNone || texts(content, out);
  }

 private:
  static std::vector<std::uint32_t>& open_brackets() {
    thread_local std::vector<std::uint32_t> open;
    return open;
  }

  std::string_view bytes_;
  const std::uint32_t* at_;
  std::uint32_t count_;
  std::vector<std::uint32_t>& closes_;
  bool balanced_ = false;
  bool escapes_ = true;  // whether the text holds a backslash anywhere
};

}  // namespace

std::optional<PageTextLayout> page_text_layout(std::string_view bytes, const std::uint32_t* structurals,
                                               std::uint32_t count) {
  thread_local std::vector<std::uint32_t> closes;
  const LayoutWalk walk(bytes, structurals, count, closes);
  if (!walk.balanced()) return std::nullopt;
  std::uint32_t id = kNone, title = kNone, folder = kNone, created = kNone, updated = kNone, content = kNone;
  const bool record = walk.each_member(0, [&](std::uint32_t k, std::uint32_t v) {
    if (walk.key_is(k, "id")) id = v;
    else if (walk.key_is(k, "title")) title = v;
    else if (walk.key_is(k, "folderId")) folder = v;
    else if (walk.key_is(k, "createdAt")) created = v;
    else if (walk.key_is(k, "updatedAt")) updated = v;
    else if (walk.key_is(k, "content")) content = v;
  });
  if (!record || id == kNone || title == kNone || created == kNone || updated == kNone || content == kNone)
    return std::nullopt;
  PageTextLayout out;
  auto take = [&](std::uint32_t v, ByteRange& into) {
    auto range = walk.string_at(v);
    if (range) into = *range;
    return range.has_value();
  };
  if (!take(id, out.id) || !take(title, out.title) || !take(created, out.created_at) || !take(updated, out.updated_at))
    return std::nullopt;
  if (folder != kNone && walk.mark(folder) != 'n') {
    out.folder_id.emplace();
    if (!take(folder, *out.folder_id)) return std::nullopt;
  }
  // The body: the "doc" node's children, a leading title node left out.
  if (!walk.has_type(content, "doc")) return out;
  const std::uint32_t nodes = walk.last_member(content, "content");
  if (nodes == kNone || walk.mark(nodes) != '[') return out;
  bool first = true, ok = true;
  walk.each_element(nodes, [&](std::uint32_t node) {
    const bool skip = first && walk.has_type(node, "title");
    first = false;
    if (!skip) ok = ok && walk.texts(node, out.texts);
  });
  if (!ok) return std::nullopt;
  return out;
}

FastPageFields page_fields_at(std::string_view bytes, const PageTextLayout& layout) {
  FastPageFields out;
  out.id.assign(layout.id.in(bytes));
  out.title.assign(layout.title.in(bytes));
  if (layout.folder_id) out.folder_id.emplace(layout.folder_id->in(bytes));
  out.created_at.assign(layout.created_at.in(bytes));
  out.updated_at.assign(layout.updated_at.in(bytes));
  return out;
}

}  // namespace velmor
