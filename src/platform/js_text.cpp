#include "platform/js_text.h"

#include <cstddef>

namespace velmor::platform {

namespace {

// UTF-16 code units of a UTF-8 text: two for a four-byte sequence, one for any other.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

ScriptText script_text_property(JSCValue* object, const char* name, std::string* out) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  ScriptText result = ScriptText::NotText;
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // A string's own length, in UTF-16 code units; no script can redefine it.
    JSCValue* length = jsc_value_object_get_property(value, "length");
    const std::string_view converted = text ? text : "";
    const bool whole = length && jsc_value_is_number(length) &&
                       utf16_length(converted) == static_cast<std::size_t>(jsc_value_to_double(length));
    result = whole ? ScriptText::Whole : ScriptText::Cut;
    if (whole && out) *out = converted;
    if (length) g_object_unref(length);
    g_free(text);
  }
  if (value) g_object_unref(value);
  return result;
}

}  // namespace velmor::platform
