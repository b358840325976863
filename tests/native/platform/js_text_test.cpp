// The host takes a script string only when it converts whole: a lone UTF-16 surrogate or a NUL
// character would otherwise cut a command name short and name another command.
#include <gtest/gtest.h>

#include "platform/js_text.h"

namespace velmor::platform {
namespace {

TEST(ScriptText, OnlyWholeTextsPass) {
  JSCContext* context = jsc_context_new();
  JSCValue* message = jsc_context_evaluate(context, R"JS(({
    cut: "trash_page\ud800 but not really",
    low: "trash_page\udc00",
    alone: "\ud800",
    nul: "trash_page\u0000 but not really",
    pair: "Smile \ud83d\ude00",
    plain: "create_page",
    empty: "",
    number: 5,
  }))JS", -1);
  struct Case {
    const char* name;
    ScriptText expected;
    std::string text;
  };
  const Case cases[] = {
      {"cut", ScriptText::Cut, ""},        {"low", ScriptText::Cut, ""},
      {"alone", ScriptText::Cut, ""},      {"nul", ScriptText::Cut, ""},
      {"pair", ScriptText::Whole, "Smile \xF0\x9F\x98\x80"},
      {"plain", ScriptText::Whole, "create_page"},
      {"empty", ScriptText::Whole, ""},    {"number", ScriptText::NotText, ""},
      {"missing", ScriptText::NotText, ""},
  };
  for (const Case& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(script_text_property(message, c.name, &text), c.expected) << c.name;
    EXPECT_EQ(text, c.expected == ScriptText::Whole ? c.text : "unchanged") << c.name;
  }
  g_object_unref(message);
  g_object_unref(context);
}

}  // namespace
}  // namespace velmor::platform
