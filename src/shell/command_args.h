#pragma once
// Reading a command's named arguments from its JSON object, by the acceptance rules every
// command shares. A failure throws ArgumentError, whose text is the call's plain rejection.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json.h"

namespace velmor {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A byte list read straight from the argument text (an image's bytes): the bytes, or the reason
// the first refused element was refused.
struct ByteListArg {
  std::string bytes;
  std::optional<std::string> refusal;
};
using ByteListArgs = std::map<std::string, ByteListArg, std::less<>>;

// An argument object read from its JSON text.
struct ParsedArgs {
  Json object;
  ByteListArgs byte_lists;  // the top-level keys asked for whose value is an array
};

inline constexpr int kMaxArgsDepth = 128;

// Reads the argument text as the host always read it (nesting limited to `max_depth`; the
// reason of a refusal is the JSON library's text, or the nesting limit's), except that the
// arrays under the top-level keys `byte_list_keys` go straight into bytes, with no value built
// for their elements. The value need not be an object. The reason for a refusal otherwise.
std::variant<ParsedArgs, std::string> parse_args_text(std::string_view text,
                                                      std::span<const std::string_view> byte_list_keys = {},
                                                      int max_depth = kMaxArgsDepth);

class CommandArgs {
 public:
  // `args` is null when the call carried raw bytes instead of an argument object. The object
  // belongs to the call, which ends with the handler, so a handler may take values out of it.
  // `byte_lists` holds the byte lists read from the argument text, when the call had one.
  CommandArgs(std::string_view command, Json* args, ByteListArgs* byte_lists = nullptr)
      : command_(command), args_(args), byte_lists_(byte_lists) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::optional<bool> optional_flag(std::string_view key) const;
  std::uint64_t count(std::string_view key) const;
  std::optional<std::uint64_t> optional_count(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  std::optional<std::vector<std::string>> optional_text_list(std::string_view key) const;
  std::vector<std::uint8_t> byte_list(std::string_view key) const;
  // The same as bytes, taken out of the call (so read once).
  std::string take_byte_list(std::string_view key);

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
  ByteListArgs* byte_lists_;
};

}  // namespace velmor
