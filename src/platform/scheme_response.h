#pragma once
// Finishing a request of one of the host's URL schemes with a status, a type, headers and bytes.
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace velmor::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& mime, GBytes* body,
                           const HeaderList& headers = {});

// A bodiless answer: 403 outside the scope, 404 for what is not there, 400 for a bad address.
void finish_scheme_request_empty(WebKitURISchemeRequest* request, int status);

}  // namespace velmor::platform
