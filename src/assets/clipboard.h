#pragma once
// The system clipboard as the native core sees it. The desktop host implements it over GTK's
// clipboard; tests use an in-memory one. Requests are asynchronous: each answers exactly once,
// on the main thread, possibly before the call returns; nothing waits inside a command.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

// Clipboard types this program reads or writes.
inline constexpr const char* kClipboardPngType = "image/png";
inline constexpr const char* kClipboardTiffType = "image/tiff";
inline constexpr const char* kClipboardFigureType = "com.velmor.image-figure-json";
inline constexpr const char* kClipboardUriListType = "text/uri-list";
// File managers of the GNOME family: "copy" or "cut", then one URI a line.
inline constexpr const char* kClipboardCopiedFilesType = "x-special/gnome-copied-files";

struct ClipboardEntry {
  std::string type;
  std::string bytes;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The types the clipboard offers now; empty when it holds nothing.
  virtual void request_types(std::function<void(std::vector<std::string>)> done) = 0;
  // The data offered for one type; none when its owner gave none.
  virtual void request_data(const std::string& type, std::function<void(std::optional<std::string>)> done) = 0;
  // The clipboard's plain text as UTF-8; none when it holds no text.
  virtual void request_text(std::function<void(std::optional<std::string>)> done) = 0;
  // Replaces the contents with the entries, in order of preference. False when the clipboard
  // refused them; it is left empty then.
  virtual bool set_entries(std::vector<ClipboardEntry> entries) = 0;
};

}  // namespace velmor
