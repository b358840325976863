// Serving the interface from the compressed table (the test table is built from fixtures/ui-dist).
#include <gtest/gtest.h>

#include "config/embedded_assets.h"

namespace velmor {
namespace {

// A requested path goes to serve_interface_path, which picks an entry of the compressed table and
// returns its path, unpacked body, MIME type and, for HTML, a content security policy. The tests
// follow that result: which entry is chosen, what its bytes and type are, then which script hashes
// its policy carries.
std::string body_text(const InterfaceResponse& r) { return std::string(r.body.begin(), r.body.end()); }

TEST(InterfaceScheme, LookupWithFallbacks) {
  // A request can match outright, with .html added, or as a folder holding index.html. Otherwise
  // the root page answers, so even /missing.png gets a response.
  struct Case { const char* request; const char* served; } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc123.js", "/assets/index-abc123.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/no/such/path", "/index.html"},
      {"/missing.png", "/index.html"},
  };
  for (const auto& c : cases) {
    auto r = serve_interface_path(c.request, {});
    ASSERT_TRUE(r) << c.request;
    EXPECT_EQ(r->path, c.served) << c.request;
  }
}

TEST(InterfaceScheme, DecompressesAndTypes) {
  auto js = serve_interface_path("/assets/index-abc123.js", {});
  ASSERT_TRUE(js);
  EXPECT_EQ(body_text(*js), "console.log(\"main\");\n");
  EXPECT_EQ(js->mime, "text/javascript");
  EXPECT_FALSE(js->content_security_policy);
  EXPECT_EQ(serve_interface_path("/assets/index-def456.css", {})->mime, "text/css");
  EXPECT_EQ(serve_interface_path("/velmor.svg", {})->mime, "image/svg+xml");
  EXPECT_EQ(mime_type_for("/assets/lora.woff2"), "font/woff2");
}

TEST(InterfaceScheme, HtmlCarriesThePolicyWithInjectedAndInlineScriptHashes) {
  auto html = serve_interface_path("/index.html", {"'sha256-injected='"});
  ASSERT_TRUE(html && html->content_security_policy);
  // The hash covers the script's exact text, so this literal must equal the inline script of the
  // fixture page byte for byte.
  const std::string inline_hash = script_hash_source("document.documentElement.dataset.theme = \"light\";");
  const std::string& csp = *html->content_security_policy;
  // The closing semicolon proves that no further source follows the inline hash.
  EXPECT_NE(csp.find("script-src 'self' 'sha256-injected=' " + inline_hash + ";"), std::string::npos) << csp;
}

TEST(InterfaceScheme, ScriptHashForm) {
  // printf '' | sha256sum, in base64.
  EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace velmor
