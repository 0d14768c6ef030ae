/*
 * Serves the command bridge for the two transports a page can use: custom-scheme HTTP requests and
 * window.ipc text messages. Either path drops a request whose key does not match, giving no reply
 * and leaving only a line on standard error. It then pulls out the command name and the JSON or
 * raw-byte arguments and hands them to run. run builds an Invocation whose origin is classified
 * from the calling page's address, and passes it to admit_and_dispatch with the shared authority
 * and registry. Scheme replies carry permissive CORS headers, and IPC answers are script text that
 * calls one of the page's callbacks.
 */
#include "shell/bridge.hpp"

#include <cstdio>

#include "shell/admission.hpp"
#include "shell/ascii.hpp"
#include "shell/page_origin.hpp"
#include "shell/page_script_names.hpp"
#include "shell/schemes.hpp"

namespace plomira::shell {
namespace {

// The only trace a dropped request leaves, because its caller gets no reply at all.
constexpr std::string_view kKeyMismatch =
    "plomira: command request dropped: the bridge key did not match\n";

// Every scheme reply carries these, whether error or success, and so does the OPTIONS preflight
// answer.
std::vector<std::pair<std::string, std::string>> cors_headers() {
  return {{"Access-Control-Allow-Origin", "*"},
          {"Access-Control-Allow-Methods", "POST, OPTIONS"},
          {"Access-Control-Allow-Headers", "*"},
          {"Access-Control-Expose-Headers", "*"}};
}

SchemeReply text_reply(int status, std::string_view text) {
  return {status, "text/plain", std::string(text), cors_headers()};
}

// A failed result becomes a 400 with the error as plain text. A success becomes compact JSON, with
// non-ASCII left as UTF-8 and invalid UTF-8 replaced instead of throwing.
SchemeReply result_reply(const CommandResult& result) {
  if (!result) return text_reply(400, result.error());
  return {200, "application/json",
          result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), cors_headers()};
}

// Builds a call such as `name(7, {...})` to run in the page. The JSON is dumped ASCII-only here,
// so the script text stays plain ASCII.
std::string settle_script(std::uint32_t callback, const nlohmann::json& value) {
  return std::string(page_names::run_callback) + "(" + std::to_string(callback) + ", " +
         value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
}

// Accepts only JSON integers from 0 to 4294967295. A float, string, missing or negative id yields
// nothing, and the message then goes unanswered.
std::optional<std::uint32_t> callback_id(const nlohmann::json& value) {
  if (!value.is_number_unsigned() && !value.is_number_integer()) return std::nullopt;
  const auto n = value.get<std::int64_t>();
  if (n < 0 || n > 0xffffffffLL) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

}  // namespace

// Decodes %XX escapes written in either letter case and copies every other byte. For example,
// `a%41` gives `aA`, since 4*16+1 = 65. A `%` without two hex digits after it, such as a trailing
// `%4`, makes the whole result nothing.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Positions i+1 and i+2 must both be in range, which rejects a `%` in either of the last two
    // bytes.
    if (i + 2 >= text.size()) return std::nullopt;
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

Bridge::Bridge(std::string_view key, const config::PermissionAuthority& authority,
               std::string frontend_location)
    : key_(key), authority_(authority), frontend_location_(std::move(frontend_location)) {}

// An empty key matches nothing, so a bridge built without one rejects every request. A length
// mismatch returns at once.
bool Bridge::key_matches(std::string_view presented) const {
  // Same time whatever the first differing byte.
  if (key_.empty() || presented.size() != key_.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key_.size(); ++i) {
    diff |= static_cast<unsigned char>(presented[i] ^ key_[i]);
  }
  return diff == 0;
}

CommandResult Bridge::run(std::string command, nlohmann::json args, std::vector<std::uint8_t> raw,
                          const CallingPage& page) {
  // The window and web view labels come from the engine's CallingPage and never from the request.
  // The origin is derived from the page's current address.
  const Invocation invocation{
      .key = std::move(command),
      .args = std::move(args),
      .raw = std::move(raw),
      .window_label = page.window_label,
      .webview_label = page.webview_label,
      .origin = classify_page_origin(page.url, frontend_location_, kCustomSchemes)};
  return admit_and_dispatch(invocation, authority_, registry_);
}

std::optional<SchemeReply> Bridge::handle_scheme_request(const SchemeRequest& request,
                                                         const std::optional<CallingPage>& page) {
  const std::string method = ascii_lower(request.method);
  // Answered with an empty 200 and the CORS headers, before any key check.
  if (method == "options") return SchemeReply{200, "text/plain", "", cors_headers()};
  if (method != "post") return text_reply(405, kWrongMethod);

  // The map is searched by the lower-cased header name, so headers must be stored lower-cased to
  // match.
  const auto key = request.headers.find(ascii_lower(page_names::key_header));
  if (key == request.headers.end()) {
    return text_reply(400, "missing " + std::string(page_names::key_header) + " header");
  }
  // A wrong key gets no reply at all, unlike a missing header, which gets a 400.
  if (!key_matches(key->second)) {
    std::fputs(kKeyMismatch.data(), stderr);
    return std::nullopt;
  }
  if (!page) return text_reply(400, kNoWebView);

  std::string_view path = request.path;
  while (path.starts_with('/')) path.remove_prefix(1);
  // Leading slashes are stripped first, so `/plugin%3Awindow%7Ctitle` decodes to
  // `plugin:window|title`. A bad escape or an empty name is refused.
  auto command = percent_decode(path);
  if (!command || command->empty()) return text_reply(400, "missing command name");

  nlohmann::json args = nlohmann::json::object();
  std::vector<std::uint8_t> raw;
  const auto type = request.headers.find("content-type");
  // Only an octet-stream content type, in any letter case and with parameters allowed after it,
  // takes the body as raw bytes. args then stays an empty object.
  const bool is_raw = type != request.headers.end() &&
                      ascii_lower(type->second).starts_with("application/octet-stream");
  if (is_raw) {
    raw.assign(request.body.begin(), request.body.end());
  } else if (!request.body.empty()) {
    // The parse does not throw: bad JSON yields a discarded value. An empty body keeps args as an
    // empty object.
    args = nlohmann::json::parse(request.body, nullptr, false);
    if (args.is_discarded()) return text_reply(400, "the arguments are not valid JSON");
  }
  return result_reply(run(std::move(*command), std::move(args), std::move(raw), *page));
}

std::optional<std::string> Bridge::handle_ipc_message(std::string_view message,
                                                      const std::optional<CallingPage>& page) {
  // Parsed without throwing. Anything but a JSON object, bad JSON included, gets no answer.
  const nlohmann::json request = nlohmann::json::parse(message, nullptr, false);
  if (!request.is_object()) return std::nullopt;  // not a command request: nobody to answer
  const auto resolve = callback_id(request.value("callback", nlohmann::json()));
  const auto reject = callback_id(request.value("error", nlohmann::json()));
  // Both ids are required before any reply, because every answer is a call to one of them.
  if (!resolve || !reject) return std::nullopt;

  const auto key = request.find("key");
  if (key == request.end() || !key->is_string()) {
    // A missing or non-string key is still rejected through the page's error callback, while a
    // wrong key is dropped silently.
    return settle_script(*reject, "missing " + std::string(page_names::key_header) + " header");
  }
  if (!key_matches(key->get<std::string>())) {
    std::fputs(kKeyMismatch.data(), stderr);
    return std::nullopt;
  }
  if (!page) return settle_script(*reject, kNoWebView);

  const auto command = request.find("cmd");
  if (command == request.end() || !command->is_string() || command->get<std::string>().empty()) {
    return settle_script(*reject, "missing command name");
  }
  // A missing payload becomes an empty object.
  nlohmann::json args = request.value("payload", nlohmann::json::object());
  std::vector<std::uint8_t> raw;
  // Raw bytes travel through this channel as an array of numbers.
  if (request.value("options", nlohmann::json::object()).value("raw", false) && args.is_array()) {
    for (const auto& byte : args) {
      if (!byte.is_number_unsigned() || byte.get<unsigned>() > 255) {
        return settle_script(*reject, "the raw arguments are not bytes");
      }
      raw.push_back(byte.get<std::uint8_t>());
    }
    args = nlohmann::json::object();
  }
  const CommandResult result =
      run(command->get<std::string>(), std::move(args), std::move(raw), *page);
  // Success settles the resolve callback with the result, and failure settles the reject callback
  // with the error text.
  return result ? settle_script(*resolve, *result) : settle_script(*reject, result.error());
}

}  // namespace plomira::shell
