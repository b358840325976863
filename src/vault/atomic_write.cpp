#include "vault/atomic_write.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "json/utf8.h"
#include "vault/file_io.h"
#include "vault/ids.h"
#include "vault/path_rules.h"

namespace velmor {

std::string temp_file_name_for(const fs::path& target) {
  auto name = final_name(target.native());
  std::string base = name && is_valid_utf8(*name) ? std::string(*name) : std::string("file");
  return base + ".tmp-" + new_uuid_v4();
}

Status atomic_write_bytes(const fs::path& dir, const fs::path& target, std::string_view bytes) {
  const fs::path temp = dir / temp_file_name_for(target);
  // The handle stays open until the end, whatever happens.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return io_error("Create temp file", errno_code(errno));
  if (int err = write_all(fd.get(), bytes)) return io_error("Write temp file", errno_code(err));
  if (int err = sync_fd(fd.get())) return io_error("Sync temp file", errno_code(err));
  if (::rename(temp.c_str(), target.c_str()) != 0) return io_error("Rename file", errno_code(errno));
  sync_dir_best_effort(dir);
  return ok_status();
}

void sync_dir_best_effort(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)sync_fd(fd.get());
}

std::string etag_for_bytes(std::string_view bytes) {
  static const int sodium_ready = sodium_init();  // thread-safe, once; hashing needs no randomness
  (void)sodium_ready;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

}  // namespace velmor
