/*
 * Turns a parsed JSON feed answer into a ReleaseManifest, and picks the archive for this platform.
 * The document overload first rejects repeated listed members using the document's duplicate list.
 * The value overload then reads each member in a fixed order: version, notes, pub_date, platforms,
 * url, signature, rollout, and last the rule that a manifest without platforms needs url and
 * signature. Each helper hands back its first error as text and the reader returns it at once, so
 * only the first problem found is reported. select_release_archive works on the finished manifest
 * and makes the shape check again itself.
 */
#include "update/release_manifest.hpp"

#include <algorithm>
#include <cstdint>

#include "update/rfc3339.hpp"

namespace plomira::update {
namespace {

using json = nlohmann::json;
using Error = std::unexpected<std::string>;

// Describes a value for error text. Scalars carry their JSON text, so true gives "boolean `true`"
// and a string keeps its quotes; arrays and objects are named only by their kind.
std::string type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// For example, a rollout of 50.0 yields "invalid type: floating point `50.0`, expected an integer
// from 0 to 100".
Error invalid_type(const json& value, std::string_view expected) {
  return Error("invalid type: " + type_name(value) + ", expected " + std::string(expected));
}

// A member other than "version": absent when missing or null.
const json* optional_member(const json& object, std::string_view name) {
  auto it = object.find(name);
  // Null is folded into absent here, so callers never receive a null json.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Three outcomes: nullopt when absent or null, the string, or a type error for any other JSON
// type, since a number is never turned into text.
std::expected<std::optional<std::string>, std::string> optional_string(const json& object,
                                                                       std::string_view name) {
  const json* value = optional_member(object, name);
  if (!value) return std::nullopt;
  if (!value->is_string()) return invalid_type(*value, "a string");
  return value->get<std::string>();
}

std::expected<base::Url, std::string> absolute_url(const json& value) {
  if (!value.is_string()) return invalid_type(value, "a string representing an URL");
  // get_ref is reached only after the is_string test, which it needs because it throws on any
  // other type.
  auto url = base::Url::parse(value.get_ref<const std::string&>());
  if (!url) {
    // The URL parser's own message becomes the "expected" part, and dump keeps the quotes around
    // the rejected text.
    return Error("invalid value: string " + value.dump() + ", expected " + url.error());
  }
  return *url;
}

// The url is checked before the signature, so an entry lacking both reports the url. A null url or
// signature is not taken as absent here: it fails the string check as type null.
std::expected<PlatformEntry, std::string> read_platform_entry(const json& value) {
  if (!value.is_object()) return invalid_type(value, "struct PlatformEntry");
  auto url = value.find("url");
  if (url == value.end()) return Error("missing field `url`");
  auto entry_url = absolute_url(*url);
  if (!entry_url) return Error(entry_url.error());
  auto signature = value.find("signature");
  if (signature == value.end()) return Error("missing field `signature`");
  if (!signature->is_string()) return invalid_type(*signature, "a string");
  return PlatformEntry{*entry_url, signature->get<std::string>()};
}

// The members this format lists; repeating one of them, at the top or inside a platform entry,
// makes the manifest invalid. (Repeated platform keys keep the last, like any JSON reader.)
std::optional<std::string> repeated_member(const std::vector<DuplicateMember>& duplicates) {
  static constexpr std::string_view top[] = {"version",   "name", "notes",     "pub_date",
                                             "platforms", "url",  "signature", "rollout"};
  // The first matching entry in the duplicate list decides the message.
  for (const auto& d : duplicates) {
    // An empty path means a member at the top of the document.
    if (d.path.empty() && std::ranges::find(top, d.name) != std::end(top)) {
      // "name" is the other spelling of version, so a repeated "name" is reported as a duplicate
      // `version`.
      return d.name == "name" ? "version" : d.name;
    }
    // Only url and signature two levels down under platforms count, which is where a platform
    // entry's members sit.
    if (d.path.size() == 2 && d.path[0] == "platforms" &&
        (d.name == "url" || d.name == "signature")) {
      return d.name;
    }
  }
  return std::nullopt;
}

// "rollout": absent or null is everyone; otherwise a whole number from 0 to 100 ("50.0", "50%"
// and 1e2 are refused with the rest).
std::expected<unsigned, std::string> read_rollout(const json& object) {
  const json* value = optional_member(object, "rollout");
  if (!value) return kFullRollout;
  constexpr std::string_view wanted = "an integer from 0 to 100";
  // Floats are refused even when whole, so 50.0 fails here before any range test.
  if (!value->is_number_integer()) return invalid_type(*value, wanted);
  // The JSON library stores non-negative integers as unsigned, so only that branch can exceed 100
  // and only the signed one can be negative. For example, 150 fails the first test and -5 the
  // second.
  if (value->is_number_unsigned() ? value->get<std::uint64_t>() > kFullRollout
                                  : value->get<std::int64_t>() < 0) {
    return Error("invalid value for `rollout`: " + type_name(*value) + ", expected " +
                 std::string(wanted));
  }
  // The value is now within 0..100, so the conversion to unsigned is exact.
  return value->get<unsigned>();
}

}  // namespace

std::expected<ReleaseManifest, std::string> read_release_manifest(const JsonDocument& document) {
  // Duplicates are checked before any member is read, so a repeated member is reported even when
  // other members are also invalid.
  if (auto name = repeated_member(document.duplicates)) {
    return Error("duplicate field `" + *name + "`");
  }
  return read_release_manifest(document.value);
}

std::expected<ReleaseManifest, std::string> read_release_manifest(const json& value) {
  if (!value.is_object()) return invalid_type(value, "struct ReleaseManifest");
  ReleaseManifest manifest;

  auto version = value.find("version");
  auto name = value.find("name");
  // Both spellings together give the same error as one member repeated.
  if (version != value.end() && name != value.end()) return Error("duplicate field `version`");
  // With only "name" present, it is read as the version.
  if (version == value.end()) version = name;
  if (version == value.end()) return Error("missing field `version`");
  // Unlike the other members, a null version is not absent: it fails here as invalid type null.
  if (!version->is_string()) return invalid_type(*version, "a string");
  auto parsed = base::parse_release_version(version->get_ref<const std::string&>());
  if (!parsed) return Error(parsed.error());
  manifest.version = std::move(*parsed);

  auto notes = optional_string(value, "notes");
  if (!notes) return Error(notes.error());
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(value, "pub_date");
  if (!pub_date) return Error(pub_date.error());
  // For example, a pub_date of 2023-02-29T00:00:00Z is refused because of its day; one that passes
  // is kept exactly as written.
  if (*pub_date) {
    if (auto ok = check_rfc3339_date_time(**pub_date); !ok) {
      return Error("invalid value for `pub_date`: " + ok.error());
    }
    manifest.pub_date = std::move(*pub_date);
  }

  // Every platform entry must be sound, whether or not its key is ever used.
  if (const json* platforms = optional_member(value, "platforms")) {
    if (!platforms->is_object()) return invalid_type(*platforms, "a map");
    // The map is created before the loop, so an empty platforms object still gives the map shape,
    // in which select_release_archive then finds no key.
    manifest.platforms.emplace();
    for (const auto& [key, entry] : platforms->items()) {
      auto read = read_platform_entry(entry);
      if (!read) return Error(read.error());
      manifest.platforms->insert_or_assign(key, std::move(*read));
    }
  }

  // A top-level url must be absolute even when the map shape makes it unused.
  if (const json* url = optional_member(value, "url")) {
    auto read = absolute_url(*url);
    if (!read) return Error(read.error());
    manifest.url = std::move(*read);
  }
  auto signature = optional_string(value, "signature");
  if (!signature) return Error(signature.error());
  manifest.signature = std::move(*signature);

  auto rollout = read_rollout(value);
  if (!rollout) return Error(rollout.error());
  manifest.rollout = *rollout;

  // Only the flat shape requires url and signature. With platforms present, a top-level url or
  // signature is checked when given but never required.
  if (!manifest.platforms) {
    if (!manifest.url) return Error("the `url` field was not set on the updater response");
    if (!manifest.signature) {
      return Error("the `signature` field was not set on the updater response");
    }
  }
  return manifest;
}

// The flat shape ignores platform_keys. In the map shape the keys are tried in the caller's order,
// so that order sets the priority.
std::expected<PlatformEntry, std::string> select_release_archive(
    const ReleaseManifest& manifest, std::span<const std::string> platform_keys) {
  if (!manifest.platforms) {
    if (!manifest.url) return Error("the `url` field was not set on the updater response");
    if (!manifest.signature) {
      return Error("the `signature` field was not set on the updater response");
    }
    return PlatformEntry{*manifest.url, *manifest.signature};
  }
  for (const auto& key : platform_keys) {
    if (auto found = manifest.platforms->find(key); found != manifest.platforms->end()) {
      return found->second;
    }
  }
  std::string tried = "[";
  for (std::size_t i = 0; i < platform_keys.size(); ++i) {
    if (i) tried += ", ";
    // Each key is JSON-quoted: keys linux-x86_64 and linux give ["linux-x86_64", "linux"], and an
    // empty list gives [].
    tried += json(platform_keys[i]).dump();
  }
  tried += "]";
  return Error("None of the fallback platforms `" + tried +
               "` were found in the response `platforms` object");
}

}  // namespace plomira::update
