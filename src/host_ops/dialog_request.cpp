/*
 * Checks the JSON options of a dialog command and turns them into a typed request, or into a
 * message naming the op and the bad option. The option readers report a wrong type through a
 * shared error string; for texts and flags the return value alone cannot tell a bad option from an
 * absent one, so the two builders must test that string before trusting what they read.
 * Separately, extension_pattern turns an extension into a glob.
 */
#include "host_ops/dialog_request.h"

#include <fmt/format.h>

namespace velmor {

namespace {

std::optional<std::string> optional_text(const Json& args, const char* key, std::string_view op, std::string& error) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    error = fmt::format("{}: \"{}\" must be a text", op, key);
    return std::nullopt;
  }
  return it->get<std::string>();
}

bool optional_flag(const Json& args, const char* key, std::string_view op, std::string& error) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    error = fmt::format("{}: \"{}\" must be true or false", op, key);
    return false;
  }
  return it->get<bool>();
}

// Extensions are plain names: no separators or glob characters of their own.
bool extension_valid(std::string_view extension) {
  if (extension == "*") return true;
  if (extension.empty() || extension.size() > 64) return false;
  // The cast keeps bytes of non-ASCII letters, negative where char is signed, from counting as
  // control characters.
  for (char c : extension)
    if (c == '/' || c == '\\' || c == '*' || c == '?' || c == '[' || c == ']' || c == '.' ||
        static_cast<unsigned char>(c) < 0x20)
      return false;
  return true;
}

std::optional<std::vector<FileFilter>> filters_of(const Json& args, std::string_view op, std::string& error) {
  std::vector<FileFilter> filters;
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return filters;
  // One bad entry refuses the whole list, so a caller gets a complete set of filters or an error.
  auto refuse = [&]() -> std::optional<std::vector<FileFilter>> {
    error = fmt::format("{}: \"filters\" must be a list of {{name, extensions}}", op);
    return std::nullopt;
  };
  if (!it->is_array()) return refuse();
  for (const Json& entry : *it) {
    if (!entry.is_object()) return refuse();
    auto name = entry.find("name");
    auto extensions = entry.find("extensions");
    if (name == entry.end() || !name->is_string() || extensions == entry.end() || !extensions->is_array())
      return refuse();
    FileFilter filter{name->get<std::string>(), {}};
    for (const Json& extension : *extensions) {
      if (!extension.is_string() || !extension_valid(extension.get<std::string>())) return refuse();
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace

std::variant<FileDialogRequest, std::string> file_dialog_request(std::string_view op, const Json& args) {
  std::string error;
  FileDialogRequest request;
  request.save = op == "dialog.save";
  if (!request.save) {
    request.multiple = optional_flag(args, "multiple", op, error);
    request.directory = optional_flag(args, "directory", op, error);
  }
  // Reading goes on after an error, so when several options are bad the message names the last one
  // checked.
  request.title = optional_text(args, "title", op, error);
  request.default_path = optional_text(args, "defaultPath", op, error);
  auto filters = filters_of(args, op, error);
  if (!error.empty()) return error;
  // filters_of returns nullopt only after setting error, so a value is present here.
  request.filters = std::move(*filters);
  return request;
}

std::variant<MessageDialogRequest, std::string> message_dialog_request(std::string_view op, const Json& args) {
  std::string error;
  MessageDialogRequest request;
  auto message = optional_text(args, "message", op, error);
  if (!error.empty()) return error;
  // A missing or null message reaches this point without an error, since optional_text accepts
  // both.
  if (!message) return fmt::format("{}: \"message\" must be a text", op);
  request.message = *message;
  request.title = optional_text(args, "title", op, error);
  request.ok_label = optional_text(args, "okLabel", op, error);
  request.cancel_label = optional_text(args, "cancelLabel", op, error);
  auto kind = optional_text(args, "kind", op, error);
  // Checked before kind is used: a wrong type also leaves it empty and would otherwise pass as
  // info.
  if (!error.empty()) return error;
  if (!kind || *kind == "info")
    request.kind = MessageKind::Info;
  else if (*kind == "warning")
    request.kind = MessageKind::Warning;
  else if (*kind == "error")
    request.kind = MessageKind::Error;
  else
    return fmt::format("{}: \"kind\" must be \"info\", \"warning\" or \"error\"", op);
  // An op other than these two gets a single Ok button.
  request.buttons = op == "dialog.ask" ? MessageButtons::YesNo : op == "dialog.confirm" ? MessageButtons::OkCancel
                                                                                         : MessageButtons::Ok;
  return request;
}

std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // "mp4" becomes "*.[mM][pP]4": a character without an ASCII letter case has equal forms and is
  // copied bare. Nothing is escaped, so glob characters must be kept out beforehand, as
  // extension_valid does.
  for (char c : extension) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (lower == upper)
      pattern.push_back(c);
    else
      pattern += fmt::format("[{}{}]", lower, upper);
  }
  return pattern;
}

}  // namespace velmor
