// The path rules of Markdown export on arbitrary input: a relative file path, a bundle folder
// name and an overwrite mode, separated by NUL bytes (a NUL inside a part cannot be expressed,
// so the tests cover that case). Whatever is accepted must name a place below the export root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "formats/export_paths.h"
#include "order/file_sweep.h"

namespace {

namespace fs = std::filesystem;
using namespace velmor;

void require(bool condition) {
  if (!condition) std::abort();
}

std::string_view next_part(std::string_view& rest) {
  std::size_t at = rest.find('\0');
  std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return part;
}

void check_relative(const std::string& relative) {
  const fs::path root = "/export/root";
  auto joined = safe_join_export_relative(root, relative);
  if (!joined) {
    const std::string& message = joined.error().message;
    require(joined.error().code == "InvalidPath");
    require(message == "Export path must be relative" || message == "Export path contains invalid components" ||
            message == "Export path must include a file name");
    require(joined.error().details.contains("relativePath"));
    return;
  }
  require(joined->native().find('\0') == std::string::npos);
  require(path_within(*joined, root) && *joined != root);
  auto component = joined->begin();
  for (auto r = root.begin(); r != root.end(); ++r) ++component;
  for (; component != joined->end(); ++component) {
    require(!component->empty() && *component != "." && *component != ".." && component->native().find('/') == std::string::npos);
  }
}

// A real folder for the export root, made once per process.
const fs::path& target_dir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "velmor-fuzz-export-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr);
    return fs::canonical(pattern);
  }();
  return dir;
}

void check_bundle(const std::string& name) {
  auto checked = check_bundle_dir_name(name);
  if (!checked) {
    require(checked.error().code == "InvalidPath");
    require(checked.error().details.contains("bundleDirName"));
    return;
  }
  if (!*checked) return;
  const std::string& folder = **checked;
  require(!folder.empty() && folder != "." && folder != ".." && folder.find('/') == std::string::npos &&
          folder.find('\0') == std::string::npos);

  auto root = resolve_export_root(target_dir().string(), name);
  if (!root) {
    require(root.error().code == "IoError");  // a name too long for the file system, say
    return;
  }
  require(*root == target_dir() / folder);
  std::error_code ec;
  fs::remove(*root, ec);
}

void check_mode(const std::string& mode) {
  auto parsed = parse_export_overwrite_mode(mode);
  if (!parsed) require(parsed.error().code == "InvalidOverwriteMode" && parsed.error().details.contains("overwriteMode"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string relative(next_part(rest));
  const std::string bundle(next_part(rest));
  const std::string mode(next_part(rest));
  check_relative(relative);
  check_bundle(bundle);
  check_mode(mode);
  return 0;
}
