#pragma once
// Editor previews: a copy of a large image that fits an 800-pixel box, written beside the store
// as JPEG (no alpha channel) or PNG (alpha channel), recorded in the image's metadata and
// announced to every window. Generation runs on a small bounded pool of worker threads shared
// by every import, never on the thread that serves commands.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_handle.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::string_view kPreviewGeneratedEvent = "velmor:preview-generated";
inline constexpr std::string_view kPreviewFailedEvent = "velmor:preview-failed";

struct EditorPreview {
  std::string ext;  // "jpg" or "png"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The box a preview must fit: the stored size scaled so that its longer side is 800, each side
// rounded half away from zero and at least 1.
struct PreviewBox {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
PreviewBox editor_preview_box(std::uint32_t width, std::uint32_t height);

// Blocking. None when the longer side is at most 800 (nothing read or written); otherwise the
// preview file `<assetId>.<ext>` is in derived/editor. `width` and `height` are those recorded at
// import, before any orientation. Errors: "ImageError" (decode or encode) or "IoError".
Result<std::optional<EditorPreview>> generate_editor_preview(std::string_view bytes, const std::string& asset_id,
                                                             std::uint32_t width, std::uint32_t height, const fs::path& root);

struct PreviewJob {
  AppHandle* app;  // lives as long as the program
  fs::path blob_path;
  std::string asset_id;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  fs::path root;  // the vault root when the import ran; a later switch does not move the job
};

// Queues the job and returns at once; the result arrives as an event.
void spawn_preview_generation(PreviewJob job);

// The most previews generated at once.
std::size_t preview_worker_limit();

// Blocks until no preview job is queued or running (tests and benchmarks).
void wait_for_preview_generation();

}  // namespace velmor
