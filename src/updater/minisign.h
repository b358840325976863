#pragma once
// minisign keys and signatures, checked with libsodium: Ed25519 over the BLAKE2b-512 hash of the
// file (algorithm "ED"), and the global signature over the signature and its trusted comment.
// The legacy form signing the raw file ("Ed") is refused: it is not what current minisign makes,
// and accepting it would offer a second, weaker path for the same key.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velmor {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct MinisignSignature {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;  // after "trusted comment: "
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// The configured form: base64 of the two-line public key file. Its bare key line ("RW…") is
// taken too.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view configured);
// The feed's form: base64 of the signature file, or the file's text itself.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// The running BLAKE2b-512 hash of a file, fed piece by piece as it downloads.
class MinisignHasher {
 public:
  MinisignHasher();
  void update(std::string_view bytes);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> finish();

 private:
  crypto_generichash_state state_;
};

// "UpdateSignature" errors: another key, a signature that does not verify, a trusted comment
// that was changed.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const std::array<unsigned char, crypto_generichash_BYTES_MAX>& file_hash);

}  // namespace velmor
