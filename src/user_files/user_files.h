#pragma once
// Opening a file that outside input names (a path the user chose, an entry of a folder the user
// chose, a file in the image store) without ever blocking: a named pipe's open would wait for a
// writer and freeze the thread, a device may never end. Only regular files are opened.
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "vault/file_io.h"

namespace velmor {

namespace fs = std::filesystem;

enum class FinalLink {
  Follow,  // the path's last component may be a symbolic link (the user chose that name)
  Refuse,  // it must not be: a link planted in a folder could lead anywhere
};

// The refusals below, as error codes whose message says what was found.
enum class UserFileError { NotRegularFile = 1, SymbolicLink };
std::error_code make_error_code(UserFileError error);

// Opens for reading with O_NONBLOCK (and O_NOFOLLOW when the last link is refused), then checks
// the opened file: a directory gives EISDIR, any other kind that is not a regular file
// `NotRegularFile`, a refused link `SymbolicLink`. `st` receives the file's status.
std::error_code open_regular_file(const fs::path& path, FinalLink link, UniqueFd& out, struct stat* st = nullptr);

// The whole file, opened as above; at most `limit` bytes are read (one more tells a larger file).
std::error_code read_regular_file_at_most(const fs::path& path, FinalLink link, std::size_t limit, std::string& out);

}  // namespace velmor

template <>
struct std::is_error_code_enum<velmor::UserFileError> : std::true_type {};
