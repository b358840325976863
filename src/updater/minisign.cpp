/*
 * Turns the configured public key and the feed's signature text into fixed-size binary structs,
 * then checks a downloaded file's hash against them. Both parsers go through the same steps:
 * file_text undoes the outer base64 if there is one, lines_of splits the text, and decode_base64
 * reads the key or signature lines. MinisignHasher is fed while the package arrives, and the
 * result of finish goes to verify_minisign with both parsed structs. Verification needs the key
 * ids to agree and two signatures to hold, one over the hash and one over the first signature plus
 * the trusted comment.
 */
#include "updater/minisign.h"

#include <cstring>
#include <vector>

namespace velmor {

namespace {

AppError signature_error(std::string_view text) { return app_error("UpdateSignature", text); }

bool decode_base64(std::string_view text, std::vector<unsigned char>& out) {
  // An empty text has no buffer to decode into (the library is handed no null pointer).
  if (text.empty()) return false;
  // Decoded base64 is shorter than its text, so a buffer of the text's size is enough; it is cut
  // to the real length below.
  out.assign(text.size(), 0);
  std::size_t length = 0;
  const char* end = nullptr;
  // Line breaks inside the text are skipped. Given an end pointer, the library stops at the first
  // character it cannot read and still reports success, so the end must be compared to refuse
  // trailing garbage.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return false;
  out.resize(length);
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The lines are views into the given text, which must outlive them. A final newline adds no empty
// line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

// The text itself when it is a minisign file already, else its base64 decoding.
std::string file_text(std::string_view given) {
  given = trim(given);
  if (given.starts_with("untrusted comment:")) return std::string(given);
  std::vector<unsigned char> bytes;
  // Undecodable text becomes an empty string, which has no lines and so fails the callers' line
  // count checks.
  if (!decode_base64(given, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view configured) {
  configured = trim(configured);
  std::string_view key_line = configured;
  // Declared outside the branch because key_line may point into it until the key is decoded.
  std::string text;
  // The bytes 'E' 'd' that open a key encode to "RW", so this prefix marks a bare key line.
  if (!configured.starts_with("RW")) {
    text = file_text(configured);
    auto lines = lines_of(text);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
      return signature_error("The update public key is not a minisign public key");
    key_line = trim(lines[1]);
  }
  std::vector<unsigned char> raw;
  // Two algorithm bytes, eight of key id and the 32-byte key make 42. The size is tested before
  // raw is indexed.
  if (!decode_base64(key_line, raw) || raw.size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || raw[0] != 'E' ||
      raw[1] != 'd')
    return signature_error("The update public key is not a minisign public key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, crypto_sign_PUBLICKEYBYTES);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view given) {
  const std::string text = file_text(given);
  auto lines = lines_of(text);
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted_prefix))
    return signature_error("The update signature is not a minisign signature");
  std::vector<unsigned char> raw, global;
  if (!decode_base64(trim(lines[1]), raw) || raw.size() != 2 + 8 + crypto_sign_BYTES ||
      !decode_base64(trim(lines[3]), global) || global.size() != crypto_sign_BYTES)
    return signature_error("The update signature is not a minisign signature");
  if (raw[0] == 'E' && raw[1] == 'd')
    return signature_error("The update signature uses the legacy unhashed form, which is not accepted");
  if (raw[0] != 'E' || raw[1] != 'D') return signature_error("The update signature uses an unknown algorithm");
  MinisignSignature signature;
  std::memcpy(signature.key_id.data(), raw.data() + 2, 8);
  std::memcpy(signature.signature.data(), raw.data() + 10, crypto_sign_BYTES);
  // Kept untrimmed, since the global signature covers the comment's exact bytes.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  std::memcpy(signature.global_signature.data(), global.data(), crypto_sign_BYTES);
  return signature;
}

MinisignHasher::MinisignHasher() { crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX); }

void MinisignHasher::update(std::string_view bytes) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Ends the running hash: call it once, after the last update. The length must be the one given in
// the constructor.
std::array<unsigned char, crypto_generichash_BYTES_MAX> MinisignHasher::finish() {
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state_, hash.data(), hash.size());
  return hash;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       const std::array<unsigned char, crypto_generichash_BYTES_MAX>& file_hash) {
  if (key.key_id != signature.key_id) return signature_error("The update was signed with another key");
  if (crypto_sign_verify_detached(signature.signature.data(), file_hash.data(), file_hash.size(), key.key.data()) != 0)
    return signature_error("The update's signature does not match the downloaded file");
  // The global signature's message is the 64 raw signature bytes followed directly by the comment,
  // so a 20-byte comment makes 84 bytes. This ties the comment to this one signature.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0)
    return signature_error("The update signature's trusted comment does not verify");
  return ok_status();
}

}  // namespace velmor
