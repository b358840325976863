/*
 * Builds WebKit's response to a custom-scheme request and finishes the request with it. The entry
 * points form a chain: an empty answer becomes a zero-length body, a body in memory becomes a
 * stream, and the streaming form sets status, type and headers. Each releases only the references
 * it made, so callers still own the body or stream they passed.
 */
#include "platform/scheme_response.h"

namespace velmor::platform {

namespace {

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    // Only the wording falls back here; the status number itself is sent as given.
    default: return "Error";
  }
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& mime, GBytes* body,
                           const HeaderList& headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  finish_scheme_request_streaming(request, status, mime, stream, static_cast<gint64>(g_bytes_get_size(body)), headers);
  g_object_unref(stream);
}

void finish_scheme_request_streaming(WebKitURISchemeRequest* request, int status, const std::string& mime,
                                     GInputStream* stream, gint64 length, const HeaderList& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason_phrase(status));
  // Once a response carries headers of its own, they are all the page sees: the type goes in too.
  SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!mime.empty()) {
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    soup_message_headers_replace(list, "Content-Type", mime.c_str());
  }
  // Appending, unlike replacing, keeps a name that is given more than once.
  for (const auto& [name, value] : headers) soup_message_headers_append(list, name.c_str(), value.c_str());
  // The response takes ownership of the list, so it is not freed here.
  webkit_uri_scheme_response_set_http_headers(response, list);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_scheme_request_empty(WebKitURISchemeRequest* request, int status) {
  GBytes* empty = g_bytes_new(nullptr, 0);
  finish_scheme_request(request, status, "text/plain", empty);
  g_bytes_unref(empty);
}

}  // namespace velmor::platform
