#pragma once
// The options of the host's file and message dialogs, checked before a dialog opens.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.h"

namespace velmor {

struct FileFilter {
  std::string name;
  // Extensions without the dot; "*" admits every file.
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  bool save = false;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, YesNo, OkCancel };

struct MessageDialogRequest {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

// `op` is "dialog.open" or "dialog.save".
std::variant<FileDialogRequest, std::string> file_dialog_request(std::string_view op, const Json& args);
// `op` is "dialog.message", "dialog.ask" or "dialog.confirm".
std::variant<MessageDialogRequest, std::string> message_dialog_request(std::string_view op, const Json& args);

// A shell glob for an extension that matches it in any letter case: "png" gives "*.[pP][nN][gG]".
std::string extension_pattern(std::string_view extension);

}  // namespace velmor
