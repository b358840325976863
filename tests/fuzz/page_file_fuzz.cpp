// A page file either does not read, or reads into a page whose stored text reads back as the
// same page and is written again byte for byte.
#include <cstdlib>

#include "fuzz_input.h"
#include "json/json_reader.h"
#include "vault/page_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmor;
  PageFile page;
  try {
    page = read_page_file(fuzz::as_text(data, size));
  } catch (const JsonReadError&) {
    return 0;
  }
  std::string stored = page_file_pretty_text(page);
  PageFile again = read_page_file(stored);
  if (page_file_pretty_text(again) != stored) std::abort();
  if (read_page_file(page_file_compact_text(page)).id != page.id) std::abort();
  return 0;
}
