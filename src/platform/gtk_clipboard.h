#pragma once
// The system clipboard (the CLIPBOARD selection) through GTK 3. Every request is asynchronous:
// GTK calls back from the main loop once the owner has answered, so no command runs a nested
// main loop. Each data read asks from a window of its own and gives up after a while. Main
// thread only.
#include "assets/clipboard.h"

namespace velmor::platform {

class GtkClipboardAccess final : public Clipboard {
 public:
  void request_types(std::function<void(std::vector<std::string>)> done) override;
  void request_data(const std::string& type, std::function<void(std::optional<std::string>)> done) override;
  void request_text(std::function<void(std::optional<std::string>)> done) override;
  bool set_entries(std::vector<ClipboardEntry> entries) override;
};

}  // namespace velmor::platform
