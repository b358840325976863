// The asset scope and the host-operation permissions, as tables of cases.
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "config/asset_scope.h"
#include "config/permissions.h"

namespace velmor {
namespace {

// Three rule sets are checked through their answers: which paths the asset scope serves, which
// window may run which operation, and the exact text of the content security policy. The scope's
// roots are state kept between calls, so they are set before asking and emptied afterwards, while
// the other two are asked with plain arguments.
TEST(AssetScope, HiddenComponentsMustBeWrittenLiterally) {
  // Patterns apply below an admitted root; with the whole tree admitted they see the full path.
  set_asset_scope_roots({"/"});
  // A component starting with a dot passes where a pattern spells it out. That admits .app in the
  // first row, but .cache is refused even directly below .app. Relative and empty paths fail
  // although the root is "/".
  struct Case { const char* path; bool allowed; } cases[] = {
      {"/Users/ann/Library/vault/.app/assets/blobs/ab/abcd.png", true},
      {"/home/ann/notes/photo.png", true},
      {"/photo.png", true},
      {"/home/ann/.Trash/photo.png", false},
      {"/home/ann/notes/.hidden.png", false},
      {"/home/ann/.app/x/.cache/y.png", false},
      {"/home/ann/.app/.cache/y.png", false},
      {"relative/path.png", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_scope_allows(c.path), c.allowed) << c.path;
  // Emptying the roots keeps them from leaking into later tests, and the next line then refuses a
  // path that was allowed above.
  set_asset_scope_roots({});
  EXPECT_FALSE(asset_scope_allows("/home/ann/notes/photo.png")) << "nothing is served before a root is admitted";
}

TEST(AssetScope, PatternMatcher) {
  struct Case { const char* pattern; const char* path; bool matches; } cases[] = {
      {"**/*", "/a/b/c.txt", true},
      {"**/*", "/a/.b/c.txt", false},
      {"**/.app/**", "/a/.app/b/c.png", true},
      {"**/.app/**", "/a/.app", true},
      {"**/.app/**", "/a/.apps/b", false},
      {"/data/.local/share/x/**/*", "/data/.local/share/x/vault/p.png", true},
      {"/data/.local/share/x/**/*", "/data/.local/share/x/.git/p.png", false},
      {"/a/*.png", "/a/b.png", true},
      {"/a/*.png", "/a/b/c.png", false},
      {"/a/b?.png", "/a/bc.png", true},
  };
  for (const auto& c : cases) EXPECT_EQ(scope_pattern_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

TEST(Permissions, WindowsAndOperations) {
  // A label must be main or begin with "editor-", hence "editors" fails. An unknown operation is
  // refused, and for opener.open_url the address's scheme decides.
  struct Case { const char* label; const char* op; const char* address; bool allowed; } cases[] = {
      {"main", "window.set_title", "", true},
      {"editor-abc", "window.set_title", "", true},
      {"editor-", "webview.create_window", "", true},
      {"editor-abc", "window.close", "", true},
      {"editor-abc", "window.start_dragging", "", true},
      {"main", "window.finish_file_drop", "", true},
      {"primary", "window.set_title", "", false},
      {"editors", "window.set_title", "", false},
      {"main", "window.toggle_maximize", "", false},
      {"main", "window.show", "", false},
      {"main", "window.hide", "", false},
      {"main", "window.maximize", "", false},
      {"main", "no.such.operation", "", false},
      {"main", "opener.open_url", "https://velmor.app/path?q=1", true},
      {"main", "opener.open_url", "mailto:hello@velmor.app", true},
      {"main", "opener.open_url", "tel:+123", true},
      {"main", "opener.open_url", "file:///etc/passwd", false},
      {"main", "opener.open_url", "ftp://example.com", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell_operation_allowed(c.label, c.op, c.address), c.allowed) << c.label << " " << c.op << " " << c.address;
}

TEST(ContentSecurityPolicy, DirectivesInOrderWithHashesInScriptSrc) {
  EXPECT_EQ(content_security_policy({"'sha256-AAA='"}),
            "default-src 'self'; script-src 'self' 'sha256-AAA='; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: asset:; font-src 'self' data:; "
            "connect-src 'self' ipc:; "
            "media-src 'self' data: blob: asset:");
}

}  // namespace
}  // namespace velmor
