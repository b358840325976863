#pragma once
// Script strings as native text. JavaScriptCore's conversion to UTF-8 stops at a lone UTF-16
// surrogate, and a C string at a NUL character: "trash_page\ud800 but not really" would arrive
// as "trash_page" and name another command. So a text is taken only when it arrived whole.
// Needs only JavaScriptCore, so the native tests run it against a real script context.
#include <optional>
#include <string>

#include <jsc/jsc.h>

namespace velmor::platform {

enum class ScriptText { Whole, Cut, NotText };

// Whether the string under `name` of `object` converts whole; `out` receives it when it does.
ScriptText script_text_property(JSCValue* object, const char* name, std::string* out = nullptr);

}  // namespace velmor::platform
