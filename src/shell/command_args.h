#pragma once
// Reading a command's named arguments from its JSON object, by the acceptance rules every
// command shares. A failure throws ArgumentError, whose text is the call's plain rejection.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace velmor {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandArgs {
 public:
  // `args` is null when the call carried raw bytes instead of an argument object. The object
  // belongs to the call, which ends with the handler, so a handler may take values out of it.
  CommandArgs(std::string_view command, Json* args) : command_(command), args_(args) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::optional<bool> optional_flag(std::string_view key) const;
  std::uint64_t count(std::string_view key) const;
  std::optional<std::uint64_t> optional_count(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  std::optional<std::vector<std::string>> optional_text_list(std::string_view key) const;
  std::vector<std::uint8_t> byte_list(std::string_view key) const;

  // A record read by its own reader, which returns the record or throws std::exception with
  // the reason it refused the value.
  template <class Reader>
  auto record(std::string_view key, Reader&& reader) const -> decltype(reader(std::declval<const Json&>())) {
    const Json& value = required(key);
    try {
      return reader(value);
    } catch (const ArgumentError&) {
      throw;
    } catch (const std::exception& e) {
      throw invalid(key, e.what());
    }
  }

  // The same, with the value handed to the reader as its own, so a large record (a page's
  // content) is moved rather than copied. The value is gone afterwards: take it last.
  template <class Reader>
  auto take_record(std::string_view key, Reader&& reader) -> decltype(reader(std::declval<Json&&>())) {
    Json& value = const_cast<Json&>(required(key));  // args_ is the call's own, mutable object
    try {
      return reader(std::move(value));
    } catch (const ArgumentError&) {
      throw;
    } catch (const std::exception& e) {
      throw invalid(key, e.what());
    }
  }

  std::string_view command() const { return command_; }

 private:
  const Json& required(std::string_view key) const;
  const Json* optional(std::string_view key) const;
  ArgumentError invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  Json* args_;
};

}  // namespace velmor
