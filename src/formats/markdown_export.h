#pragma once
// Putting a Markdown export on disk: one file, a bundle of files, and the images they use.
// The texts and names come from the interface; these routines only place them, below the
// folder the user picked, and never change the vault. Each file is written without a name and
// linked into place once whole (`vault/placed_file.h`); where that is not possible, under a named
// temporary `.<name>.velmor-tmp-<uuid>` held under `flock` while its writer lives, which the
// next export to that folder removes once no writer holds it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct ExportSingleFileRequest {
  std::string file_path;
  std::string content;
};

struct ExportMarkdownFile {
  std::string relative_path;
  std::string content;
};

struct ExportMarkdownBundleRequest {
  std::string target_dir;
  std::optional<std::string> bundle_dir_name;
  std::vector<ExportMarkdownFile> files;
  std::optional<std::string> overwrite_mode;
};

struct ExportAssetRef {
  std::string asset_id;
  std::string ext;
};

struct ExportMarkdownAssetsRequest {
  std::string target_dir;
  std::optional<std::string> bundle_dir_name;
  std::vector<ExportAssetRef> assets;
  std::optional<std::string> overwrite_mode;
};

struct ExportBundleResult {
  std::uint32_t written = 0;
  std::uint32_t skipped = 0;
  std::uint32_t overwritten = 0;
};

struct ExportAssetsResult {
  std::uint32_t copied = 0;
  std::uint32_t skipped = 0;
  std::uint32_t overwritten = 0;
  std::uint32_t missing = 0;
};

// Readers of the `req` argument; they throw with the reason a value is refused.
ExportSingleFileRequest export_single_file_request_from_json(const Json& value);
ExportMarkdownBundleRequest export_markdown_bundle_request_from_json(const Json& value);
// The same, with the files' texts moved out of the value rather than copied.
ExportMarkdownBundleRequest export_markdown_bundle_request_from_json(Json&& value);
ExportSingleFileRequest export_single_file_request_from_json(Json&& value);
ExportMarkdownAssetsRequest export_markdown_assets_request_from_json(const Json& value);

Json export_bundle_result_to_json(const ExportBundleResult& result);
Json export_assets_result_to_json(const ExportAssetsResult& result);

// Each replaces an existing destination through a temporary file renamed over it, so a failed
// write leaves the old file in place.
Status export_single_file(const ExportSingleFileRequest& request);
Result<ExportBundleResult> export_markdown_bundle(const ExportMarkdownBundleRequest& request);
// `blob_dir` is the asset store's folder of image files.
Result<ExportAssetsResult> export_markdown_assets(const fs::path& blob_dir, const ExportMarkdownAssetsRequest& request);

}  // namespace velmor
