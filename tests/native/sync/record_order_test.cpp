// The sync records go out with their keys in declared order, not sorted by name.
#include <gtest/gtest.h>

#include "json/json_writer.h"
#include "sync/conflicts.h"
#include "sync/icloud_container.h"
#include "sync/icloud_status.h"
#include "sync/migrate_vault.h"
#include "sync_fixture.h"

namespace velmor {
namespace {

using testing::kPageA;
using testing::SyncHarness;

// The record's keys, in the order written.
std::vector<std::string> keys_of(const std::string& compact) {
  // The parse must keep the order of the text. A JSON type that sorts its keys would give the same
  // list for every order, and the comparison below would prove nothing.
  std::vector<std::string> keys;
  auto value = OrderedJson::parse(compact);
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Reads the text as it was emitted, not the parsed payload. A later event of the same name
// replaces an earlier one, and with no such event the result stays empty.
std::string last_payload_text(SyncHarness& h, const std::string& event) {
  std::string text;
  for (const auto& e : h.app.events())
    if (e.event == event) text = e.payload_text;
  return text;
}

TEST(SyncRecords, KeepTheirDeclaredKeyOrder) {
  SyncHarness h;
  const fs::path notes = h.docs() / "velmor_pages";
  fs::create_directories(notes);
  fs::create_directories(h.docs() / ".app");
  const std::string note = std::string(kPageA) + ".json";
  testing::write_text(notes / note, "{}");
  testing::write_text(notes / (std::string(kPageA) + " (conflict).json"), "{}");

  emit_sync_progress(h.app, "error", 1, 2, 3, std::string("failed"));
  // Needs both files written above: the note and the copy beside it with "(conflict)" in its name.
  // Without that pair there would be no conflict to report and no record to check.
  emit_conflicts(h.app, h.docs());
  WatcherCore core(h.app, *h.state, h.docs());
  core.on_event(ChangeEvent{ChangeKind::Modify, {notes / note}}, h.clock->now());

  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> keys;
  };
  // The table has to come after the three emitting calls, since its rows read the recorded events
  // while it is being built.
  const Case cases[] = {
      {"progress event", last_payload_text(h, "icloud-sync-progress"),
       {"phase", "current", "total", "noteCount", "error"}},
      {"operation status", compact_json_text(icloud_sync_operation_status(*h.state)),
       {"busy", "phase", "lastUpdatedUnixMs"}},
      {"update event", last_payload_text(h, "icloud-sync-update"), {"eventType", "path", "mtime"}},
      {"conflict event", last_payload_text(h, "icloud-conflict-detected"), {"noteId", "currentPath", "conflictPath"}},
      {"status", compact_json_text(icloud_sync_status_to_json({"/c", true, true, false, 0})),
       {"enabled", "icloudPath", "available", "usingLocalFallback"}},
      {"availability", compact_json_text(icloud_availability_to_json({false, "signed out"})), {"available", "reason"}},
      {"import result", compact_json_text(migrate_vault_response_to_json({true, 2, 1})),
       {"success", "importedCount", "skippedCount"}},
  };
  for (const Case& c : cases) {
    // An event that was not emitted shows up here as empty text. The check stops the test before
    // keys_of, where parsing empty text would throw.
    ASSERT_FALSE(c.text.empty()) << c.what;
    EXPECT_EQ(keys_of(c.text), c.keys) << c.what << ": " << c.text;
  }
}

}  // namespace
}  // namespace velmor
