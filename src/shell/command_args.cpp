#include "shell/command_args.h"

#include <fmt/format.h>
#include <limits>

namespace velmor {

namespace {

std::string json_type_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string: return fmt::format("string {}", value.dump());
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "an unsupported value";
  }
}

std::string mismatch(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_type_text(value), expected);
}

std::string read_string(const Json& value) {
  if (!value.is_string()) throw std::invalid_argument(mismatch(value, "a string"));
  return value.get<std::string>();
}

bool read_flag(const Json& value) {
  if (!value.is_boolean()) throw std::invalid_argument(mismatch(value, "a boolean"));
  return value.get<bool>();
}

std::uint64_t read_count(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n < 0) throw std::invalid_argument(fmt::format("invalid value: integer `{}`, expected u64", n));
    return static_cast<std::uint64_t>(n);
  }
  throw std::invalid_argument(mismatch(value, "u64"));
}

std::vector<std::string> read_text_list(const Json& value) {
  if (!value.is_array()) throw std::invalid_argument(mismatch(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) out.push_back(read_string(item));
  return out;
}

}  // namespace

const Json* CommandArgs::optional(std::string_view key) const {
  if (args_ == nullptr)
    throw ArgumentError(fmt::format("invalid args `{}` for command `{}`: expected a value for key `{}`, "
                                    "but the call carried raw bytes",
                                    key, command_, key));
  if (!args_->is_object()) return nullptr;
  auto it = args_->find(key);
  if (it == args_->end() || it->is_null()) return nullptr;
  return &*it;
}

const Json& CommandArgs::required(std::string_view key) const {
  if (args_ == nullptr) optional(key);  // throws the raw-bytes reason
  if (args_->is_object()) {
    auto it = args_->find(key);
    if (it != args_->end()) return *it;
  }
  throw ArgumentError(fmt::format("command {} missing required key {}", command_, key));
}

ArgumentError CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

#define VELMOR_DECODE(expr)                       \
  try {                                           \
    return expr;                                  \
  } catch (const std::invalid_argument& e) {      \
    throw invalid(key, e.what());                 \
  }

std::string CommandArgs::text(std::string_view key) const { VELMOR_DECODE(read_string(required(key))) }

std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_string(*v))
}

bool CommandArgs::flag(std::string_view key) const { VELMOR_DECODE(read_flag(required(key))) }

std::optional<bool> CommandArgs::optional_flag(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_flag(*v))
}

std::uint64_t CommandArgs::count(std::string_view key) const { VELMOR_DECODE(read_count(required(key))) }

std::optional<std::uint64_t> CommandArgs::optional_count(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_count(*v))
}

std::vector<std::string> CommandArgs::text_list(std::string_view key) const {
  VELMOR_DECODE(read_text_list(required(key)))
}

std::optional<std::vector<std::string>> CommandArgs::optional_text_list(std::string_view key) const {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  VELMOR_DECODE(read_text_list(*v))
}

std::vector<std::uint8_t> CommandArgs::byte_list(std::string_view key) const {
  const Json& value = required(key);
  if (!value.is_array()) throw invalid(key, mismatch(value, "a sequence"));
  std::vector<std::uint8_t> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    std::uint64_t n;
    try {
      n = read_count(item);
    } catch (const std::invalid_argument& e) {
      throw invalid(key, e.what());
    }
    if (n > 255) throw invalid(key, fmt::format("invalid value: integer `{}`, expected u8", n));
    out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace velmor
