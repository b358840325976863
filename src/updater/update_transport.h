#pragma once
// Fetching the feed and the package: HTTPS through libcurl, behind a seam tests replace.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velmor {

struct FetchCallbacks {
  // Once the response starts, with its announced length when it has one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Each piece as it arrives; false stops the transfer.
  std::function<bool(std::string_view bytes)> received;
};

// Fetches `url` (the caller checked it is allowed), refusing more than `max_bytes`.
using UpdateTransport = std::function<Status(const std::string& url, std::uint64_t max_bytes, FetchCallbacks& callbacks)>;

// The libcurl transport: TLS peers verified, redirects only to HTTPS (or to the loopback when
// `allow_loopback`), at most `max_bytes`, a connection that stalls is given up.
UpdateTransport curl_update_transport(bool allow_loopback);

}  // namespace velmor
