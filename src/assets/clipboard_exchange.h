#pragma once
// Images between the system clipboard and the store: reading text, copying an image as PNG with
// the editor's figure payload beside it, and pasting an image (PNG data, TIFF data, or the first
// image file the clipboard names) into the store on a background thread. A PNG that arrives
// cut short is asked for again, then reported as a failed paste.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/clipboard.h"
#include "shell/dispatcher.h"

namespace velmor {

namespace fs = std::filesystem;

inline constexpr std::string_view kClipboardImportCompleteEvent = "velmor:clipboard-import-complete";
inline constexpr std::string_view kClipboardImportFailedEvent = "velmor:clipboard-import-failed";

// An image file named by the clipboard.
struct ClipboardFileImage {
  std::string bytes;
  std::string ext;  // lower case, "jpeg" as "jpg"
  std::optional<std::string> source_name;
};

// Whether PNG data arrived whole: its signature first and its end chunk present. A transfer
// cut short lacks the end; whether the image decodes is the import's to tell.
bool is_whole_png(std::string_view bytes);

// Unicode white space removed from both ends.
std::string_view trim_white_space(std::string_view text);

// The figure payload: valid UTF-8 whose trimmed form is not empty, kept untrimmed.
std::optional<std::string> figure_payload_from(const std::optional<std::string>& data);

// The local path of a "file://" URL (host empty or "localhost"), percent-escapes resolved;
// none for anything else.
std::optional<std::string> file_url_path(std::string_view url);

// The path one line of a candidate text names: trimmed, angle brackets stripped, a file URL
// decoded or an absolute path taken as written. None for comments, relative paths and other
// schemes.
std::optional<std::string> candidate_line_path(std::string_view line);

// The first readable png, jpg, gif or webp file named by the candidate texts, one path a line,
// in order. Unreadable files are logged and skipped.
std::optional<ClipboardFileImage> first_clipboard_file_image(const std::vector<std::string>& candidates);

// The commands. `clipboard` may be null (a host without one).
void read_clipboard_text(Clipboard* clipboard, Reply reply);
// Reads and converts the file on the blocking pool, then sets the clipboard on the main thread
// and replies there.
void copy_image_to_clipboard(AppHandle& app, const fs::path& path, std::optional<std::string> payload, Reply reply);
// `import_id`, when given, is sent back in the completion or failure event of this paste.
void import_image_from_clipboard(AppHandle& app, AppState& state, std::optional<std::string> import_id, Reply reply);

// Blocks until no background paste import is running (tests).
void wait_for_clipboard_imports();

}  // namespace velmor
