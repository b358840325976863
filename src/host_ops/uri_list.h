#pragma once
// Files dropped on a window arrive as a text/uri-list (RFC 2483): one URI a line, "#" lines are
// comments. Only local file URIs name files; everything else in the list is left out.
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The absolute paths of the list's local file URIs, in list order, percent-decoded. A URI with
// a host other than "" or "localhost", or whose path decodes to a NUL byte, is left out.
std::vector<std::string> file_paths_of_uri_list(std::string_view uri_list);

}  // namespace velmor
