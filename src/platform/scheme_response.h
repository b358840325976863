#pragma once
// Finishing a request of one of the host's URL schemes with a status, a type, headers and a body.
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace velmor::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& mime, GBytes* body,
                           const HeaderList& headers = {});

// The same with a body read from the stream as the page takes it in, so a large file is never
// held in memory whole. The response takes its own reference to the stream.
void finish_scheme_request_streaming(WebKitURISchemeRequest* request, int status, const std::string& mime,
                                     GInputStream* stream, gint64 length, const HeaderList& headers = {});

// A bodiless answer: 403 outside the scope, 404 for what is not there, 400 for a bad address.
void finish_scheme_request_empty(WebKitURISchemeRequest* request, int status);

}  // namespace velmor::platform
