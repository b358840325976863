/*
 * Performs one blocking download through libcurl per call and turns its outcome into a Status.
 * Each call has its own easy handle and keeps its counters on the stack. While the transfer runs,
 * the write callback announces the start, checks the limit and passes the bytes on; afterwards
 * those counters help choose the error message.
 */
#include "updater/update_transport.h"

#include <curl/curl.h>

#include <mutex>

namespace velmor {

namespace {

struct Transfer {
  FetchCallbacks* callbacks;
  std::uint64_t max_bytes;
  std::uint64_t received = 0;
  bool started = false;
  bool too_large = false;
};

// Announces once per transfer, whoever calls first. libcurl gives -1 for an unknown length, which
// leaves `announced` empty, while a length of 0 is passed on.
void announce_start(CURL* curl, Transfer& t) {
  if (t.started) return;
  t.started = true;
  curl_off_t length = -1;
  std::optional<std::uint64_t> announced;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    announced = static_cast<std::uint64_t>(length);
  if (t.callbacks->started) t.callbacks->started(announced);
}

struct WriteContext {
  CURL* curl;
  Transfer* transfer;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* context = static_cast<WriteContext*>(user);
  Transfer& t = *context->transfer;
  const size_t n = size * count;
  announce_start(context->curl, t);
  // Tested before the piece is handed on: with a limit of 100 and 90 bytes received, a piece of 16
  // is refused whole. Returning less than `n` makes libcurl abort with CURLE_WRITE_ERROR.
  if (t.received + n > t.max_bytes) {
    t.too_large = true;
    return 0;
  }
  t.received += n;
  if (!t.callbacks->received(std::string_view(data, n))) return 0;
  return n;
}

}  // namespace

UpdateTransport curl_update_transport(bool allow_loopback) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return [allow_loopback](const std::string& url, std::uint64_t max_bytes, FetchCallbacks& callbacks) -> Status {
    CURL* curl = curl_easy_init();
    if (!curl) return app_error("UpdateDownload", "The download could not be started");
    Transfer transfer{&callbacks, max_bytes};
    WriteContext context{curl, &transfer};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allow_loopback ? "https,http" : "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allow_loopback ? "https,http" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A status of 400 or more fails the transfer, so the server's error page is not delivered as
    // data.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // Given up when less than one KiB a second arrives for 30 seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velmor/" VELMOR_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1");
    CURLcode code = curl_easy_perform(curl);
    // A response without a body never reaches on_data, so its start is announced here, before the
    // cleanup frees the handle that knows the length.
    announce_start(curl, transfer);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK) return ok_status();
    // A refusal in on_data also ends as CURLE_WRITE_ERROR, so the size flag has to be looked at
    // before that code.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
      return app_error("UpdateDownload", "The update is larger than the program accepts");
    if (code == CURLE_PARTIAL_FILE) return app_error("UpdateDownload", "The download ended before the whole update arrived");
    if (code == CURLE_WRITE_ERROR) return app_error("UpdateDownload", "The download could not be stored");
    return app_error("UpdateDownload", std::string("The download failed: ") + curl_easy_strerror(code));
  };
}

}  // namespace velmor
