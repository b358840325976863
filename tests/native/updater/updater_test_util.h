/*
 * Builds keys and signature files in memory and plays the network for the updater tests. Each
 * signer draws a random key pair, so the texts differ from run to run and a test must take key and
 * signature from the same signer. The transport looks up an address, reports the start, hands over
 * the body in small pieces and then returns the configured result, all within the caller's call.
 */
#pragma once
// A minisign key pair made with libsodium, files signed in minisign's format, and a transport
// that serves fixed bytes in place of the network.
#include <sodium.h>

#include <array>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "updater/update_transport.h"

namespace velmor::testing {

inline std::string base64(const unsigned char* bytes, std::size_t n) {
  // The length libsodium gives includes the NUL: 3 bytes need 5 characters here, cut to 4 below.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string base64(std::string_view text) {
  return base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

struct TestSigner {
  // The same for each new signer, so two signers differ by key but not by id until a test changes
  // it.
  std::array<unsigned char, 8> key_id{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  TestSigner() {
    (void)sodium_init();
    // Needs the sodium_init before it; calling that again for a later signer does no harm.
    crypto_sign_keypair(pk.data(), sk.data());
  }

  // The public key file's text.
  std::string public_key_file() const {
    // The decoded line is 2 + 8 + 32 = 42 bytes: algorithm, key id, public key.
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return "untrusted comment: minisign public key\n" + base64(raw) + "\n";
  }
  // As the compiled configuration holds it.
  std::string configured_key() const { return base64(public_key_file()); }

  // The signature file's text: "ED" signs the BLAKE2b-512 hash, "Ed" the raw bytes.
  std::string signature_file(std::string_view file, std::string_view algorithm = "ED",
                             std::string trusted_comment = "timestamp:1 file:velmor") const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(), nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // Any name but "ED" signs the raw bytes and is still written into the file, so a test can
    // produce an unknown algorithm.
    if (algorithm == "ED")
      crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), sk.data());
    else
      crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                           sk.data());
    std::string raw(algorithm);
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    // The second signature covers the 64 signature bytes and then the comment's text without its
    // "trusted comment: " label.
    std::string global_input(reinterpret_cast<const char*>(signature.data()), signature.size());
    global_input += trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), sk.data());
    return "untrusted comment: signature from minisign secret key\n" + base64(raw) + "\ntrusted comment: " +
           trusted_comment + "\n" + base64(global.data(), global.size()) + "\n";
  }
};

// Serves each address's bytes in pieces; `announce` overrides the announced length.
struct FakeTransport {
  struct Served {
    std::string body;
    // When empty, the body's own size is announced.
    std::optional<std::uint64_t> announce;
    std::optional<Status> failure;  // after the body
    bool throws = false;            // after the start, in place of the body
  };
  std::map<std::string, Served> served;
  std::vector<std::string> requested;

  UpdateTransport transport() {
    // Captures this object, which must therefore outlive the callable.
    return [this](const std::string& url, std::uint64_t max_bytes, FetchCallbacks& callbacks) -> Status {
      requested.push_back(url);
      auto it = served.find(url);
      if (it == served.end()) return app_error("UpdateDownload", "The download failed: not found");
      const Served& s = it->second;
      if (callbacks.started) callbacks.started(s.announce ? s.announce : std::optional<std::uint64_t>(s.body.size()));
      if (s.throws) throw std::runtime_error("the connection broke");
      for (std::size_t at = 0; at < s.body.size(); at += 7) {
        std::string_view piece = std::string_view(s.body).substr(at, 7);
        // Checked before the piece is handed over, so the receiver gets no byte beyond the limit;
        // a body of exactly the limit passes.
        if (at + piece.size() > max_bytes) return app_error("UpdateDownload", "The update is larger than the program accepts");
        if (!callbacks.received(piece)) return app_error("UpdateDownload", "The download could not be stored");
      }
      if (s.failure) return *s.failure;
      return ok_status();
    };
  }
};

}  // namespace velmor::testing
