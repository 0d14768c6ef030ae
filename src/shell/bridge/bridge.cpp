/*
 * Serves the command bridge for the scheme and window.ipc transports, and checks the per-run key
 * before a body or full message is read or parsed. A scheme request is checked in this order:
 * method, key, page, body size, command path, then arguments. Its origin is downgraded to remote
 * when the engine-set Origin header is not local. A window.ipc text is first screened by
 * answerable_ipc_head, which needs the key and both callback ids; an over-long text gets a
 * too-large refusal based on its head alone. Each admitted request goes through run to
 * admit_and_dispatch, and result_text renders the results.
 */
#include "shell/bridge/bridge.hpp"

#include <cstdio>

#include "base/ascii.hpp"
#include "base/percent_encoding.hpp"
#include "shell/bridge/admission.hpp"
#include "shell/bridge/command_arguments.hpp"
#include "shell/bridge/ipc_head.hpp"
#include "shell/bridge/page_origin.hpp"
#include "shell/page/page_script_names.hpp"
#include "shell/page/schemes.hpp"

namespace plomira::shell {
namespace {

constexpr std::string_view kKeyMismatch =
    "plomira: command request dropped: the bridge key did not match\n";

std::vector<std::pair<std::string, std::string>> cors_headers() {
  return {{"Access-Control-Allow-Origin", "*"},
          {"Access-Control-Allow-Methods", "POST, OPTIONS"},
          {"Access-Control-Allow-Headers", "*"},
          {"Access-Control-Expose-Headers", "*"}};
}

SchemeReply text_reply(int status, std::string_view text) {
  return {status, "text/plain", std::string(text), cors_headers()};
}

// A result as JSON text. Bytes (an image's pixels) are written as the array of numbers the page
// reads, straight from the bytes: a JSON tree of one element per byte would cost gigabytes.
std::string result_text(const nlohmann::json& value, bool ascii) {
  // A value that is not binary is dumped as usual. `ascii` chooses escaped non-ASCII for the
  // script path and UTF-8 for the HTTP path.
  if (!value.is_binary()) {
    return value.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace);
  }
  const auto& bytes = value.get_binary();
  std::string out;
  // Each byte takes at most three digits and a comma, plus the two brackets, so 1000 bytes reserve
  // 4002 characters.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  // For example, bytes {0, 255} give `[0,255]` with no spaces, and an empty binary gives `[]`.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

SchemeReply result_reply(const CommandResult& result) {
  if (!result) return text_reply(400, result.error());
  return {200, "application/json", result_text(*result, false), cors_headers()};
}

std::string settle_script(std::uint32_t callback, const nlohmann::json& value) {
  return std::string(page_names::run_callback) + "(" + std::to_string(callback) + ", " +
         result_text(value, true) + ")";
}

}  // namespace

Bridge::Bridge(std::string_view key, const config::PermissionAuthority& authority,
               std::string frontend_location)
    : key_(key), authority_(authority), frontend_location_(std::move(frontend_location)) {}

// An empty key matches nothing. The length check returns early, and keys of equal length always
// run the full loop.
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
                          const CallingPage& page, config::PageOrigin origin) {
  // The caller supplies the origin: the scheme path may have downgraded it, while the IPC path
  // classifies only the page address.
  const Invocation invocation{.key = std::move(command),
                              .args = std::move(args),
                              .raw = std::move(raw),
                              .window_label = page.window_label,
                              .webview_label = page.webview_label,
                              .origin = std::move(origin)};
  return admit_and_dispatch(invocation, authority_, registry_);
}

std::optional<SchemeReply> Bridge::handle_scheme_request(const SchemeRequest& request,
                                                         const std::optional<CallingPage>& page) {
  const std::string method = base::ascii_lower(request.method);
  // Answered with an empty 200 and the CORS headers, before any key check.
  if (method == "options") return SchemeReply{200, "text/plain", "", cors_headers()};
  if (method != "post") return text_reply(405, kWrongMethod);

  const auto key = request.headers.find(base::ascii_lower(page_names::key_header));
  if (key == request.headers.end()) {
    return text_reply(400, "missing " + std::string(page_names::key_header) + " header");
  }
  // A wrong key gets no reply, and its body is never read.
  if (!key_matches(key->second)) {
    std::fputs(kKeyMismatch.data(), stderr);
    return std::nullopt;
  }
  if (!page) return text_reply(400, kNoWebView);
  // Only now, with the key known to be right, is the body read.
  SchemeBody body = request.read_body ? request.read_body() : SchemeBody{};
  // A body over the size limit is refused with the shared page-JSON text, before the command name
  // is even decoded.
  if (body.too_large) return text_reply(400, page_json_refusal_text(PageJson::Refusal::too_large));

  std::string_view path = request.path;
  while (path.starts_with('/')) path.remove_prefix(1);
  // Leading slashes are stripped first, so `/plugin%3Awindow%7Ctitle` becomes
  // `plugin:window|title`. With stray percents refused, a bad escape or an empty name gets the
  // 400.
  auto command = base::percent_decode(path, base::StrayPercent::refused);
  if (!command || command->empty()) return text_reply(400, "missing command name");

  nlohmann::json args = nlohmann::json::object();
  std::vector<std::uint8_t> raw;
  const auto type = request.headers.find("content-type");
  // An octet-stream type, in any letter case and with parameters allowed, takes the body as raw
  // bytes and leaves args an empty object.
  const bool is_raw = type != request.headers.end() &&
                      base::ascii_lower(type->second).starts_with("application/octet-stream");
  if (is_raw) {
    raw.assign(body.bytes.begin(), body.bytes.end());
  } else if (!body.bytes.empty()) {
    // Any refusal from the page JSON parser is returned as a 400 with its text. An empty body
    // keeps args as an empty object.
    PageJson parsed = parse_page_json(body.bytes);
    if (parsed.refusal != PageJson::Refusal::none) {
      return text_reply(400, page_json_refusal_text(parsed.refusal));
    }
    args = std::move(parsed.value);
  }
  // The engine sets Origin to the document that made the request, which may be a frame of
  // another site inside the planner page; the main frame's address alone would not show that.
  config::PageOrigin origin = classify_page_origin(page->url, frontend_location_, kCustomSchemes);
  // Only a local page can be downgraded. The Origin header's value is classified, or an empty
  // address when the header is absent, and if that is not local the request becomes remote under
  // that value.
  if (origin.is_local()) {
    const auto sender = request.headers.find("origin");
    const std::string sender_url = sender == request.headers.end() ? "" : sender->second;
    if (!classify_page_origin(sender_url, frontend_location_, kCustomSchemes).is_local()) {
      origin = config::PageOrigin::remote(sender_url);
    }
  }
  return result_reply(
      run(std::move(*command), std::move(args), std::move(raw), *page, std::move(origin)));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> Bridge::answerable_ipc_head(
    std::string_view message) const {
  // The head is read before anything else; a text without one is not a command request.
  const std::optional<IpcHead> head = read_ipc_head(message);
  if (!head) return std::nullopt;  // not a command request: nobody to answer
  // The key is checked before the ids, so a wrong key is logged even when the ids are missing too.
  if (!key_matches(head->key)) {
    std::fputs(kKeyMismatch.data(), stderr);
    return std::nullopt;
  }
  // A right key without both ids still gets nothing, since there is no callback to settle.
  if (!head->callback || !head->error) return std::nullopt;
  return std::pair{*head->callback, *head->error};
}

std::optional<std::string> Bridge::handle_ipc_message_over_limit(
    std::string_view head, const std::optional<CallingPage>& page) {
  // Only the first kIpcHeadBytes are examined. The command never runs, and the page learns only
  // that the text was too large or that its web view is gone.
  const auto ids = answerable_ipc_head(head.substr(0, kIpcHeadBytes));
  if (!ids) return std::nullopt;
  const std::uint32_t reject = ids->second;
  if (!page) return settle_script(reject, kNoWebView);
  return settle_script(reject, page_json_refusal_text(PageJson::Refusal::too_large));
}

std::optional<std::string> Bridge::handle_ipc_message(std::string_view message,
                                                      const std::optional<CallingPage>& page) {
  // Without the key the message may come from anywhere: answering it would run a script in the
  // planner page on a stranger's say-so. The key stands at the start, so nothing else of the
  // message is looked at before it matched.
  const auto ids = answerable_ipc_head(message);
  if (!ids) return std::nullopt;
  // The first id settles success and the second settles failure.
  const auto [resolve, reject] = *ids;
  if (!page) return settle_script(reject, kNoWebView);
  // The full text is parsed only now, after the key matched. A well-formed value that is not an
  // object counts as malformed.
  PageJson parsed = parse_page_json(message);
  if (parsed.refusal == PageJson::Refusal::none && !parsed.value.is_object())
    parsed.refusal = PageJson::Refusal::malformed;
  if (parsed.refusal != PageJson::Refusal::none) {
    return settle_script(reject, page_json_refusal_text(parsed.refusal));
  }
  nlohmann::json& request = parsed.value;

  const auto command = request.find("cmd");
  if (command == request.end() || !command->is_string() ||
      command->get_ref<const std::string&>().empty()) {
    return settle_script(reject, "missing command name");
  }
  // A missing or null options member reads as an empty object, and any other non-object is
  // rejected.
  static const nlohmann::json no_options = nlohmann::json::object();
  const auto options_member = request.find("options");
  const nlohmann::json& options =
      options_member == request.end() || options_member->is_null() ? no_options : *options_member;
  if (!options.is_object()) return settle_script(reject, "the options are not an object");
  const auto raw_member = options.find("raw");
  // Only a JSON boolean true turns raw on; a string or number there leaves it off.
  const bool is_raw =
      raw_member != options.end() && raw_member->is_boolean() && raw_member->get<bool>();

  const auto payload = request.find("payload");
  nlohmann::json args = nlohmann::json::object();
  std::vector<std::uint8_t> raw;
  // Without a payload, args stays an empty object. With raw on and an array payload, each element
  // must come out of whole_number as a byte, or the call is rejected. In every other case the
  // payload, of any JSON type, becomes args.
  if (payload != request.end()) {
    if (is_raw && payload->is_array()) {
      // Raw bytes travel through this channel as an array of numbers.
      raw.reserve(payload->size());
      for (const auto& byte : *payload) {
        const auto value = whole_number<std::uint8_t>(byte);
        if (!value) return settle_script(reject, "the raw arguments are not bytes");
        raw.push_back(*value);
      }
    } else {
      args = std::move(*payload);
    }
  }
  // This path classifies the origin from the page address alone and reads no Origin header.
  const CommandResult result =
      run(command->get<std::string>(), std::move(args), std::move(raw), *page,
          classify_page_origin(page->url, frontend_location_, kCustomSchemes));
  return result ? settle_script(resolve, *result) : settle_script(reject, result.error());
}

}  // namespace plomira::shell
