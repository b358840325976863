#pragma once
// A synthetic vault for benchmarks: pages of realistic sizes (mostly a few KB, some tens of KB),
// headings, lists and marked text, a share of the pages in folders, a few blank titles, the
// folder files and a page order; optionally trashed pages with their trash order and page
// versions in a data directory. Deterministic for a given seed. One rare word ("zymurgy")
// stands in about one page in two hundred; common English words stand in every page; a few
// words carry accents, typographic quotes or other scripts, as real notes do.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "json/json.h"
#include "order/page_order.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/folder_file.h"
#include "vault/page_file.h"
#include "vault/vault_paths.h"

namespace velmor::bench {

namespace fs = std::filesystem;

inline constexpr const char* kRareTerm = "zymurgy";
inline constexpr const char* kFrequentTerm = "the";

struct SyntheticVaultShape {
  std::size_t pages = 1000;
  std::size_t folders = 20;
  double in_folder = 0.4;
  double blank_title = 0.05;
  double rare_term = 0.005;
  // Pages generated for the trash beside `pages`, listed in the trash order.
  std::size_t trashed = 0;
  // Active pages given `versions_each` version files under `data_dir`/versions.
  std::size_t versioned = 0;
  std::size_t versions_each = 20;
  fs::path data_dir;
  std::uint64_t seed = 42;
};

struct SyntheticVault {
  fs::path root;
  std::vector<std::string> page_ids;
  std::vector<std::string> folder_ids;
  std::vector<std::string> trashed_ids;
  std::uint64_t page_bytes = 0;
};

class VaultGenerator {
 public:
  explicit VaultGenerator(std::uint64_t seed) : rng_(seed) {
    static const char* common[] = {"the", "of", "and", "to", "in", "is", "that", "for", "it", "with", "as", "was",
                                   "on", "be", "at", "by", "this", "had", "not", "are", "but", "from", "or", "have"};
    for (const char* w : common) words_.push_back(w);
    common_ = words_.size();
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "qua", "bre", "dor",
                                      "fen", "gil", "har", "jun", "mor", "pel", "rin", "tas", "ul", "ven", "wyn", "xo"};
    std::uniform_int_distribution<int> count(2, 4), pick(0, 23);
    for (int i = 0; i < 3000; ++i) {
      std::string w;
      for (int n = count(rng_); n > 0; --n) w += syllables[pick(rng_)];
      words_.push_back(w);
    }
    // Real notes are rarely pure ASCII: accents, typographic quotes and dashes.
    for (const char* w : {"café", "naïve", "Zürich", "—", "don’t", "“quoted”", "São", "Ελλάδα", "Москва"})
      words_.push_back(w);
  }

  std::string id() {
    std::uniform_int_distribution<std::uint32_t> d;
    char out[37];
    std::uint32_t a = d(rng_), b = d(rng_), c = d(rng_), e = d(rng_);
    std::snprintf(out, sizeof out, "%08x-%04x-4%03x-%04x-%04x%08x", a, b >> 16, b & 0xfff, 0x8000 | (c & 0x3fff),
                  c >> 16, e);
    return out;
  }

  std::string sentence(std::size_t words, bool rare) {
    // Common words take about a third of the text, as in prose.
    std::uniform_int_distribution<std::size_t> common(0, common_ - 1), any(common_, words_.size() - 1);
    std::bernoulli_distribution is_common(0.35);
    std::string out;
    std::uniform_int_distribution<std::size_t> where(0, words - 1);
    std::size_t rare_at = rare ? where(rng_) : words;
    for (std::size_t i = 0; i < words; ++i) {
      if (!out.empty()) out += ' ';
      if (i == rare_at) out += kRareTerm;
      else out += words_[is_common(rng_) ? common(rng_) : any(rng_)];
    }
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
  }

  Json text_node(std::string text) { return Json{{"type", "text"}, {"text", std::move(text)}}; }

  Json paragraph(bool rare) {
    std::uniform_int_distribution<std::size_t> words(20, 80);
    std::bernoulli_distribution marked(0.3);
    Json content = Json::array();
    content.push_back(text_node(sentence(words(rng_), rare)));
    if (marked(rng_)) {
      Json bold = text_node(sentence(3, false));
      bold["marks"] = Json::array({Json{{"type", "bold"}}});
      content.push_back(bold);
      content.push_back(text_node(sentence(words(rng_) / 2, false)));
    }
    return Json{{"type", "paragraph"}, {"content", content}};
  }

  Json block(bool rare) {
    std::uniform_int_distribution<int> kind(0, 9);
    int k = kind(rng_);
    if (k == 0) return Json{{"type", "heading"}, {"attrs", {{"level", 2}}}, {"content", Json::array({text_node(sentence(5, rare))})}};
    if (k == 1) {
      Json items = Json::array();
      for (int i = 0; i < 4; ++i)
        items.push_back(Json{{"type", "listItem"}, {"content", Json::array({paragraph(rare && i == 0)})}});
      return Json{{"type", "bulletList"}, {"content", items}};
    }
    return paragraph(rare);
  }

  // 70% short pages, 25% medium, 5% long: about 1-4 KB, 5-25 KB and 30-90 KB.
  std::size_t block_count() {
    std::uniform_real_distribution<double> u(0, 1);
    double r = u(rng_);
    std::uniform_int_distribution<std::size_t> small(2, 10), medium(10, 60), large(60, 200);
    return r < 0.70 ? small(rng_) : r < 0.95 ? medium(rng_) : large(rng_);
  }

  PageFile page(const std::string& id, const std::optional<std::string>& folder, bool blank_title, bool rare,
                std::size_t index) {
    PageFile p;
    p.id = id;
    p.title = blank_title ? std::string() : sentence(4, false);
    if (!p.title.empty()) p.title.pop_back();
    p.folder_id = folder;
    char created[40];
    std::snprintf(created, sizeof created, "2024-%02zu-%02zuT%02zu:%02zu:00.000+00:00", 1 + index % 12, 1 + index % 28,
                  index % 24, index % 60);
    p.created_at = created;
    p.updated_at = created;
    Json nodes = Json::array();
    Json title{{"type", "title"}};
    if (!p.title.empty()) title["content"] = Json::array({text_node(p.title)});
    nodes.push_back(title);
    std::size_t blocks = block_count();
    std::uniform_int_distribution<std::size_t> rare_block(0, blocks - 1);
    std::size_t rare_at = rare ? rare_block(rng_) : blocks;
    for (std::size_t i = 0; i < blocks; ++i) nodes.push_back(block(i == rare_at));
    p.content = Json{{"type", "doc"}, {"content", nodes}};
    return p;
  }

  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;
  std::vector<std::string> words_;
  std::size_t common_ = 0;
};

inline void write_plain(const fs::path& path, const std::string& bytes) {
  if (write_file_direct(path, bytes) != 0) std::abort();
}

// Lays the vault out under `root` and fills it; files are written without flushes.
inline SyntheticVault make_synthetic_vault(const fs::path& root, const SyntheticVaultShape& shape) {
  SyntheticVault vault;
  vault.root = root;
  if (!ensure_vault_layout(root).ok()) std::abort();
  VaultGenerator gen(shape.seed);
  for (std::size_t i = 0; i < shape.folders; ++i) {
    FolderFile f{1, gen.id(), "Folder " + std::to_string(i), "2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00+00:00"};
    write_plain(folders_dir(root) / (f.id + ".json"), folder_file_pretty_text(f));
    vault.folder_ids.push_back(f.id);
  }
  PageOrder order;
  std::bernoulli_distribution in_folder(shape.in_folder), blank(shape.blank_title), rare(shape.rare_term);
  std::uniform_int_distribution<std::size_t> which(0, shape.folders ? shape.folders - 1 : 0);
  for (std::size_t i = 0; i < shape.pages; ++i) {
    std::string id = gen.id();
    std::optional<std::string> folder;
    if (shape.folders && in_folder(gen.rng())) folder = vault.folder_ids[which(gen.rng())];
    // Keep the rare word rare but never absent.
    bool has_rare = rare(gen.rng()) || i == shape.pages / 2;
    PageFile page = gen.page(id, folder, blank(gen.rng()), has_rare, i);
    std::string bytes = page_file_pretty_text(page);
    vault.page_bytes += bytes.size();
    write_plain(pages_dir(root) / (id + ".json"), bytes);
    if (folder) order.folders[*folder].push_back(id);
    else order.root.push_back(id);
    vault.page_ids.push_back(std::move(id));
  }
  write_plain(page_order_path(root), page_order_text(order));
  IdList trash_order;
  for (std::size_t i = 0; i < shape.trashed; ++i) {
    std::string id = gen.id();
    PageFile page = gen.page(id, std::nullopt, blank(gen.rng()), false, i);
    write_plain(trash_dir(root) / (id + ".json"), page_file_pretty_text(page));
    trash_order.push_back(id);
    vault.trashed_ids.push_back(std::move(id));
  }
  if (shape.trashed) write_plain(trash_page_order_path(root), trash_order_text(trash_order));
  // Versions hold earlier texts of the page; the page's own text stands in for them.
  for (std::size_t i = 0; i < shape.versioned && i < vault.page_ids.size(); ++i) {
    const std::string& id = vault.page_ids[i];
    const fs::path dir = shape.data_dir / "versions" / id;
    if (create_dir_all(dir) != 0) std::abort();
    std::string bytes;
    if (read_file_bytes(pages_dir(root) / (id + ".json"), bytes) != 0) std::abort();
    for (std::size_t v = 0; v < shape.versions_each; ++v)
      write_plain(dir / (std::to_string(1704067200000 + v * 60000) + "-" + gen.id() + ".json"), bytes);
  }
  return vault;
}

// The page counts named on the command line, or the defaults when none is.
inline std::vector<std::size_t> page_counts_from_args(int argc, char** argv, std::vector<std::size_t> defaults) {
  std::vector<std::size_t> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  return counts.empty() ? defaults : counts;
}

// Where the generated vaults go: $VELMOR_BENCH_DIR, else the system's temporary directory.
inline fs::path bench_base_dir() {
  const char* dir = std::getenv("VELMOR_BENCH_DIR");
  return dir && *dir ? fs::path(dir) : fs::temp_directory_path();
}

}  // namespace velmor::bench
