#pragma once
// The release document `latest.json`: the newest version and, for each platform, where its
// signed package lies and its minisign signature (base64 of the signature file).
//   {"version": "0.4.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velmor {

struct UpdateRelease {
  std::string version;
  std::string url;
  std::string signature;  // base64 of the minisign signature file
  std::string notes;
};

// This machine's key in "platforms".
std::string_view update_platform_key();

// "UpdateFeed" errors for a document that is not JSON or lacks what a release needs. The
// package address must be HTTPS (or, with `allow_loopback`, http://127.0.0.1).
Result<UpdateRelease> parse_update_feed(std::string_view bytes, std::string_view platform_key, bool allow_loopback);

// Whether an address may be fetched: HTTPS, or plain HTTP to 127.0.0.1 when allowed.
bool update_address_allowed(std::string_view url, bool allow_loopback);

}  // namespace velmor
