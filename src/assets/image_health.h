#pragma once
// The image health scan: every image figure of the vault's pages (and, when asked, of the
// trash) that cannot be shown, once per page, asset and extension. Reasons, the first that
// holds: "InvalidImageRef", "InvalidImageExt", "MissingBlob", "UndecodableImage" (the blob is
// no picture that decodes whole), "InvalidImageMeta" (a record the import's reader refuses);
// and "UnreadablePage" for a page file that cannot be read. A blob found to decode is not
// decoded again in this process while its file is unchanged.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "shell/result.h"

namespace velmor {

namespace fs = std::filesystem;

struct ImageHealthIssue {
  std::string page_id;
  std::string page_title;
  std::optional<std::string> folder_id;
  std::string page_path;
  std::string asset_id;
  std::string ext;
  std::string reason;
};

// Appends the issues of one directory of page files; a missing directory has none.
Status scan_image_health_in_dir(const fs::path& dir, const fs::path& root, std::vector<ImageHealthIssue>& issues);

// The pages (and the trash with `include_trash`), sorted by lower-cased title, page id and
// asset id, ties in the order found.
Result<std::vector<ImageHealthIssue>> scan_image_health(const fs::path& root, bool include_trash);

OrderedJson image_health_issue_to_json(const ImageHealthIssue& issue);

}  // namespace velmor
