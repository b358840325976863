// An asset address decodes to nothing or to one absolute path without NUL bytes, and the scope
// check of any decoded path answers without failing.
#include <cstdlib>

#include "fuzz_input.h"
#include "config/asset_scope.h"
#include "platform/asset_access.h"

// Two roots, one inside the other, so the matcher below a root sees every decoded path.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmor::set_asset_scope_roots({"/", "/tmp"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmor;
  std::string uri = "asset://localhost/";
  uri.append(fuzz::as_text(data, size));
  auto path = platform::asset_path_from_uri(uri);
  if (!path) return 0;
  if (path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) std::abort();
  (void)asset_scope_allows(*path);
  return 0;
}
