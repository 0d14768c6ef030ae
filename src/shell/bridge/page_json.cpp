#include "shell/bridge/page_json.hpp"

#include "base/json_nesting.hpp"

namespace plomira::shell {

PageJson parse_page_json(std::string_view text) {
  using Event = nlohmann::json::parse_event_t;
  PageJson out;
  out.value = nlohmann::json(nlohmann::json::value_t::discarded);
  // Both limits are looked at before the parser sees a byte: the parser would keep a record for
  // every level it enters, even of a part it discards.
  if (text.size() > kMaxPageMessageBytes) {
    out.refusal = PageJson::Refusal::too_large;
    return out;
  }
  if (base::json_nests_deeper_than(text, kMaxPageJsonDepth)) {
    out.refusal = PageJson::Refusal::too_deep;
    return out;
  }
  // The parser keeps no recursion of its own; the limit holds here as well, whatever the scan
  // above made of text that is not JSON.
  bool too_deep = false;
  const auto limit = [&](int depth, Event event, nlohmann::json&) {
    if (event != Event::object_start && event != Event::array_start) return true;
    if (static_cast<std::size_t>(depth) < kMaxPageJsonDepth) return true;
    too_deep = true;
    return false;
  };
  out.value = nlohmann::json::parse(text.begin(), text.end(), limit, false);
  if (out.value.is_discarded()) {
    out.refusal = PageJson::Refusal::malformed;
  } else if (too_deep) {
    out.value = nlohmann::json(nlohmann::json::value_t::discarded);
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
