// read_page of a page file whose bytes are not UTF-8: the answer is the usual "SerdeError"
// record, its message and details made valid text (each bad sequence one U+FFFD), never the
// raw bytes and never a record without its details.
#include <gtest/gtest.h>

#include "json/utf8.h"
#include "listing/vault_fixture.h"
#include "vault/vault_test_util.h"

namespace velmor {
namespace {

using namespace velmor::testing;

class ReadPageBadBytes : public VaultFixture {};

TEST_F(ReadPageBadBytes, AnswersTheSerdeErrorWithValidTextAndItsDetails) {
  const std::string valid = page_file_pretty_text(sample_page(kIdA, "Caf"));
  const std::size_t title_at = valid.find("\"Caf\"") + 4;  // inside the title's text
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"a stray byte before the JSON", "\xff" + valid},
      {"a Latin-1 letter in the middle", valid.substr(0, title_at) + "\xe9" + valid.substr(title_at)},
      {"a sequence cut short", valid.substr(0, title_at) + "\xe2\x82" + valid.substr(title_at)},
      {"an overlong form of '/'", valid.substr(0, title_at) + "\xc0\xaf" + valid.substr(title_at)},
      {"the file ending inside a sequence", valid.substr(0, title_at) + "\xf0\x9f\x98"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(pages() / (std::string(kIdA) + ".json"), c.bytes);
    auto out = h.call("read_page", Json{{"id", kIdA}});
    ASSERT_TRUE(out.is_error("SerdeError")) << out.text;
    const std::string message = out.message();
    EXPECT_TRUE(message.starts_with("Parse page: ")) << message;
    ASSERT_TRUE(out.value.at("details").is_object()) << out.text;
    const std::string error = out.value.at("details").value("error", "");
    EXPECT_FALSE(error.empty()) << out.text;
    EXPECT_EQ(message, "Parse page: " + error);
    EXPECT_TRUE(is_valid_utf8(out.text)) << out.text;
    // Whatever of the bad bytes the reader quotes comes out as replacement characters.
    EXPECT_EQ(out.text.find_first_of("\xff\xe9\xc0"), std::string::npos) << out.text;
    EXPECT_NE(error.find("\xEF\xBF\xBD"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace velmor
