// Decoding a command's arguments from any JSON object: every accessor answers a value or a
// plain rejection, and the records the commands take are read or refused by their readers.
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "json/json_reader.h"
#include "order/page_order.h"
#include "shell/command_args.h"
#include "vault/page_file.h"

namespace {

template <class F>
void refused_or_read(F&& read) {
  try {
    read();
  } catch (const velmor::ArgumentError&) {
  }
}

// Taking the request out of the call's arguments reads exactly what copying it reads.
void same_when_taken(velmor::Json args, std::string_view key) {
  using namespace velmor;
  auto text_of = [](const WritePageRequest& r) {
    return page_file_compact_text(r.page) + "|" + r.expected_etag.value_or("<none>");
  };
  CommandArgs decoded("fuzz_command", &args);
  std::optional<std::string> copied, taken;
  try {
    copied = text_of(decoded.record(key, [](const Json& v) { return write_page_request_from_json(v); }));
  } catch (const std::exception&) {
  }
  try {
    taken = text_of(decoded.take_record(key, [](Json&& v) { return write_page_request_from_json(std::move(v)); }));
  } catch (const std::exception&) {
  }
  if (copied != taken) __builtin_trap();
}

// A byte list read straight from the argument text answers what the list read as a value
// answers: the same bytes, or the same refusal; the rest of the object is the same tree.
void same_from_text(std::string_view text, std::string_view key) {
  using namespace velmor;
  const std::string_view keys[] = {key};
  auto plain = parse_args_text(text);
  auto side = parse_args_text(text, keys);
  if (plain.index() != side.index()) __builtin_trap();
  if (auto* reason = std::get_if<std::string>(&plain)) {
    if (*reason != std::get<std::string>(side)) __builtin_trap();
    return;
  }
  auto& whole = std::get<ParsedArgs>(plain).object;
  auto& parsed = std::get<ParsedArgs>(side);
  if (!whole.is_object()) return;
  auto read = [&](Json* object, ByteListArgs* lists) -> std::string {
    CommandArgs args("fuzz_command", object, lists);
    try {
      auto bytes = args.byte_list(key);
      return "ok:" + std::string(bytes.begin(), bytes.end());
    } catch (const ArgumentError& e) {
      return std::string("refused:") + e.what();
    }
  };
  if (read(&whole, nullptr) != read(&parsed.object, &parsed.byte_lists)) __builtin_trap();
  Json rest = whole;
  if (parsed.byte_lists.count(key)) rest.erase(std::string(key));
  if (rest != parsed.object) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmor;
  // The key to read comes after a NUL byte, so the fuzzer reaches every key of the object.
  auto [text, key_text] = fuzz::split_at_nul(fuzz::as_text(data, size));
  same_from_text(text, key_text.empty() ? std::string_view("bytes") : key_text);
  Json args;
  try {
    args = parse_json_strict(text).value;
  } catch (const JsonReadError&) {
    return 0;
  }
  CommandArgs decoded("fuzz_command", args.is_object() ? &args : nullptr);
  for (std::string_view key : {key_text, std::string_view("id"), std::string_view("req"), std::string_view("order")}) {
    refused_or_read([&] { (void)decoded.text(key); });
    refused_or_read([&] { (void)decoded.optional_text(key); });
    refused_or_read([&] { (void)decoded.flag(key); });
    refused_or_read([&] { (void)decoded.optional_flag(key); });
    refused_or_read([&] { (void)decoded.count(key); });
    refused_or_read([&] { (void)decoded.optional_count(key); });
    refused_or_read([&] { (void)decoded.text_list(key); });
    refused_or_read([&] { (void)decoded.optional_text_list(key); });
    refused_or_read([&] { (void)decoded.byte_list(key); });
    refused_or_read([&] { (void)decoded.record(key, [](const Json& v) { return write_page_request_from_json(v); }); });
    refused_or_read([&] { (void)decoded.record(key, [](const Json& v) { return page_file_from_json(v); }); });
    same_when_taken(args, key);
    refused_or_read([&] { (void)decoded.record(key, page_order_from_json); });
  }
  return 0;
}
