#pragma once
// The one routine through which every image enters the store. Only a picture that decodes whole
// is stored (`check_whole_image`), checked before anything is written. An image file is copied
// into the store in pieces and hashed on the way, so a large one is never held whole.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_meta.h"
#include "shell/app_handle.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

// Stores the bytes once per content as `<assetId>.<ext>` with its metadata file and returns the
// record; an image already stored with its metadata returns the first record unchanged and
// writes nothing. Bytes that are no whole PNG, JPEG, GIF or WebP picture are refused with
// "InvalidFormat", "Decode image representation failed". Large images get a preview later, on
// the preview pool. Blocks until the blob and the metadata are on disk.
Result<AssetMeta> import_single_image(const fs::path& root, std::string_view bytes, std::string_view ext,
                                      const std::optional<std::string>& source_name, AppHandle& app);

// The same for an image file given by path, copied into the store in pieces and hashed as it
// is copied, so a large file is never held in memory. "IoError" with "Open image file" or
// "Read image file" when the file cannot be opened or read (or is not a regular file);
// "InvalidFormat", "File is not an image or is damaged: " and the file's name when it holds no
// whole picture.
Result<AssetMeta> import_image_file(const fs::path& root, const fs::path& path, std::string_view ext,
                                    const std::optional<std::string>& source_name, AppHandle& app);

// The path import's refusal of a file that holds no whole picture, named by `source_name` (the
// file's name) or, when it has none, by the path's last component.
AppError not_an_image_file(const fs::path& path, const std::optional<std::string>& source_name);

}  // namespace velmor
