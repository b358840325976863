// The strict reader either refuses the bytes with its own error or reads a value that the
// writer writes and the reader reads back as the same value.
#include <cstdlib>

#include "fuzz_input.h"
#include "json/json_compare.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmor;
  StrictJson doc;
  try {
    doc = parse_json_strict(fuzz::as_text(data, size));
  } catch (const JsonReadError&) {
    return 0;
  }
  std::string compact = compact_json_text(doc.value);
  std::string pretty = pretty_json_text(doc.value);
  StrictJson again = parse_json_strict(compact);
  if (!json_values_equal(doc.value, again.value)) std::abort();
  if (compact_json_text(parse_json_strict(pretty).value) != compact) std::abort();
  return 0;
}
