#include "shell/page_json.hpp"

namespace plomira::shell {

PageJson parse_page_json(std::string_view text) {
  using Event = nlohmann::json::parse_event_t;
  PageJson out;
  const bool too_large = text.size() > kMaxPageMessageBytes;
  // Over the size limit only the top level is kept; below it, nothing deeper than the depth
  // limit. The parser itself keeps no recursion of its own, and a discarded part is never built.
  const std::size_t keep_depth = too_large ? 1 : kMaxPageJsonDepth;
  bool too_deep = false;
  const auto limit = [&](int depth, Event event, nlohmann::json&) {
    if (event != Event::object_start && event != Event::array_start) return true;
    if (static_cast<std::size_t>(depth) < keep_depth) return true;
    too_deep = true;
    return false;
  };
  out.value = nlohmann::json::parse(text.begin(), text.end(), limit, false);
  if (out.value.is_discarded()) {
    out.refusal = PageJson::Refusal::malformed;
  } else if (too_large) {
    out.refusal = PageJson::Refusal::too_large;
  } else if (too_deep) {
    out.refusal = PageJson::Refusal::too_deep;
  }
  return out;
}

std::string page_json_refusal_text(PageJson::Refusal refusal) {
  switch (refusal) {
    case PageJson::Refusal::none:
      return {};
    case PageJson::Refusal::malformed:
      return "the arguments are not valid JSON";
    case PageJson::Refusal::too_large:
      return "the request is larger than " + std::to_string(kMaxPageMessageBytes) + " bytes";
    case PageJson::Refusal::too_deep:
      return "the request nests deeper than " + std::to_string(kMaxPageJsonDepth) + " levels";
  }
  return {};
}

}  // namespace plomira::shell
