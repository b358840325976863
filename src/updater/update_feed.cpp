/*
 * Checks a release document step by step and copies what an install needs into an UpdateRelease.
 * The first missing or malformed part ends the parse with its own error, so a returned release has
 * a valid version, an allowed address and a signature text that is not empty. Whether that text is
 * a real signature is not examined here.
 */
#include "updater/update_feed.h"

#include "json/json_reader.h"
#include "updater/version_order.h"

namespace velmor {

namespace {

AppError feed_error(std::string_view text) { return app_error("UpdateFeed", text); }

// Missing, non-string and empty members all give null, so callers need one test. The pointer leads
// into `object` and is valid only as long as that is.
const Json* text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty() ? &*it : nullptr;
}

}  // namespace

std::string_view update_platform_key() {
#if defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-x86_64";
#endif
}

bool update_address_allowed(std::string_view url, bool allow_loopback) {
  if (url.starts_with("https://") && url.size() > 8) return true;
  // The port may follow, a path must: "http://127.0.0.1.evil.example" names another host.
  constexpr std::string_view loopback = "http://127.0.0.1";
  if (!allow_loopback || !url.starts_with(loopback)) return false;
  std::string_view rest = url.substr(loopback.size());
  return rest.starts_with(':') || rest.starts_with('/');
}

Result<UpdateRelease> parse_update_feed(std::string_view bytes, std::string_view platform_key, bool allow_loopback) {
  Json doc;
  try {
    // The strict parser reports bad input by throwing; it is turned into a Result error here.
    doc = parse_json_value_strict(bytes);
  } catch (const std::exception&) {
    return feed_error("The update feed is not valid JSON");
  }
  if (!doc.is_object()) return feed_error("The update feed is not a JSON object");
  const Json* version = text_member(doc, "version");
  if (!version) return feed_error("The update feed names no version");
  if (!parse_release_version(version->get_ref<const std::string&>()))
    return feed_error("The update feed's version is not a valid version");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return feed_error("The update feed lists no platforms");
  auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end() || !entry->is_object())
    return feed_error("The update feed has no package for this platform");
  const Json* url = text_member(*entry, "url");
  const Json* signature = text_member(*entry, "signature");
  if (!url || !signature) return feed_error("The update feed's package lacks its address or signature");
  if (!update_address_allowed(url->get_ref<const std::string&>(), allow_loopback))
    return feed_error("The update package's address is not HTTPS");
  // The strings are copied out because `doc`, which the pointers lead into, ends with this
  // function.
  UpdateRelease release{version->get<std::string>(), url->get<std::string>(), signature->get<std::string>(), {}};
  // Notes are optional: if they are absent, empty or not a string, the release simply has none.
  if (const Json* notes = text_member(doc, "notes")) release.notes = notes->get<std::string>();
  return release;
}

}  // namespace velmor
