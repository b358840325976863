/*
 * Replaces a file by filling a uniquely named temporary one, flushing it and then renaming it over
 * the target, so a failure before the rename leaves the target as it was. Each step yields an
 * errno, which becomes an I/O error carrying that step's action text. The content tag is separate
 * and touches no file.
 */
#include "vault/atomic_write.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "json/utf8.h"
#include "shell/file_system.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/path_rules.h"

namespace velmor {

std::string temp_file_name_for(const fs::path& target) {
  auto name = final_name(target.native());
  std::string base = name && is_valid_utf8(*name) ? std::string(*name) : std::string("file");
  return base + ".tmp-" + new_uuid_v4();
}

Status write_temp_file(const fs::path& temp, std::string_view bytes, const TempFileActions& actions) {
  UniqueFd fd(open_file(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return io_error(actions.create, errno_code(errno));
  int err = write_all(fd.get(), bytes);
  // Follows the step in progress, so the shared failure path below names the write or the flush
  // correctly.
  std::string_view action = actions.write;
  if (err == 0) {
    err = sync_fd(fd.get());
    action = actions.sync;
  }
  if (err == 0) return ok_status();
  discard_temp_file(temp);
  return io_error(action, errno_code(err));
}

void discard_temp_file(const fs::path& temp) { (void)file_system().remove_file(temp); }

Status atomic_write_bytes(const fs::path& dir, const fs::path& target, std::string_view bytes) {
  const fs::path temp = dir / temp_file_name_for(target);
  if (Status written = write_temp_file(temp, bytes, kTempFileActions); !written) return written;
  // A rename cannot cross file systems, so `dir` has to be on the same one as `target`.
  if (int err = file_system().rename(temp, target)) {
    discard_temp_file(temp);
    return io_error("Rename file", errno_code(err));
  }
  // The new file is already in place here, so a failed directory flush does not turn the write
  // into an error.
  sync_dir_best_effort(dir);
  return ok_status();
}

void sync_dir_best_effort(const fs::path& dir) {
  UniqueFd fd(open_file(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)sync_fd(fd.get());
}

std::string etag_for_bytes(std::string_view bytes) {
  static const int sodium_ready = sodium_init();  // thread-safe, once; hashing needs no randomness
  (void)sodium_ready;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two digits per digest byte, 64 in all, plus the terminating NUL that sodium_bin2hex writes and
  // the returned string leaves out.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

}  // namespace velmor
