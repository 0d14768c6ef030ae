/*
 * Builds the Dutch page shown when a load fails, served from the asset scheme. Its headline and
 * sentence follow the failure cause and whether the planner failed. Its buttons are script-free
 * GET forms aimed at the program's own retry and planner addresses, which unreachable_page_policy
 * allows as form targets. The failed address and the engine's message are escaped and cut to a
 * bounded length before they go into the HTML.
 */
#include "shell/page/unreachable_page.hpp"

#include "base/html_text.hpp"
#include "shell/page/schemes.hpp"

namespace plomira::shell {
namespace {

// Enough for any address and engine message a person reads; a longer one is cut.
constexpr std::size_t kDetailLimit = 2048;

std::string own_address(std::string_view path) {
  return std::string(kAssetScheme) + "://" + std::string(kSchemeHost) + "/" + std::string(path);
}

std::string bounded(std::string_view text) {
  // Text of exactly 2048 bytes is kept whole, so text[end] below always exists.
  if (text.size() <= kDetailLimit) return base::html_text(text);
  // Cut before a UTF-8 continuation byte's sequence start, so no character is halved.
  std::size_t end = kDetailLimit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // The ellipsis is appended after escaping and is not itself escaped.
  return base::html_text(text.substr(0, end)) + "…";
}

// Follows the desktop's light or dark theme (the engine reports it as prefers-color-scheme) and
// sizes everything in rem, so it scales with the display.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; --bg: #f7faf8; --fg: #1d2a24; --muted: #5b6b63;
  --accent: #1f6f4a; --on-accent: #ffffff; --ring: #1f6f4a; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #1b211e; --fg: #e8eeea; --muted: #a3b2aa; --accent: #6cc79a; --on-accent: #0f1a14;
    --ring: #9fe0be; }
}
html, body { margin: 0; height: 100%; background: var(--bg); color: var(--fg);
  font: 1rem/1.5 system-ui, sans-serif; }
main { box-sizing: border-box; max-width: 36rem; margin: 0 auto; padding: 18vh 2rem 2rem; }
h1 { font-size: 1.6rem; line-height: 1.25; margin: 0 0 0.75rem; font-weight: 600; }
p.cause { font-size: 1.05rem; margin: 0 0 1.75rem; }
.actions { display: flex; flex-wrap: wrap; gap: 0.75rem; margin: 0 0 2.5rem; }
form { margin: 0; }
button { font: inherit; font-weight: 600; padding: 0.55rem 1.25rem; border-radius: 0.4rem;
  border: 0.0625rem solid var(--accent); cursor: pointer; }
button.primary { background: var(--accent); color: var(--on-accent); }
button.secondary { background: transparent; color: var(--accent); }
button:focus-visible, button:focus { outline: 0.1875rem solid var(--ring); outline-offset: 0.125rem; }
p.detail { font-size: 0.8rem; color: var(--muted); margin: 0; overflow-wrap: anywhere; }
)";

}  // namespace

std::string unreachable_page_address() { return own_address("unreachable"); }
std::string retry_request_address() { return own_address("retry"); }
std::string back_to_planner_request_address() { return own_address("planner"); }

std::string unreachable_page_policy() {
  // The form-action value is the scheme alone, "plomira-asset:", so both forms may go to any host
  // on that scheme. Inline style is allowed only so that kStyle applies.
  return "default-src 'none'; style-src 'unsafe-inline'; form-action " + std::string(kAssetScheme) +
         ":; frame-ancestors 'none'; base-uri 'none'";
}

std::string_view unreachable_headline(const UnreachablePage& page) {
  namespace t = unreachable_texts;
  switch (page.cause) {
    case FailureCause::no_network:
      return t::kNoNetworkHeadline;
    case FailureCause::not_safe:
      return t::kNotSafeHeadline;
    case FailureCause::being_updated:
      return t::kBeingUpdatedHeadline;
    case FailureCause::unreachable:
      // The unreachable case falls out of the switch so that the planner flag can choose between
      // two headlines. not_safe has one headline for both.
      break;
  }
  return page.planner ? t::kUnreachableHeadline : t::kOtherUnreachableHeadline;
}

std::string_view unreachable_sentence(const UnreachablePage& page) {
  namespace t = unreachable_texts;
  switch (page.cause) {
    case FailureCause::no_network:
      return t::kNoNetworkSentence;
    case FailureCause::not_safe:
      return page.planner ? t::kNotSafeSentence : t::kOtherNotSafeSentence;
    case FailureCause::being_updated:
      return t::kBeingUpdatedSentence;
    case FailureCause::unreachable:
      break;
  }
  // Only the not_safe and unreachable sentences differ between the planner and other pages.
  return page.planner ? t::kUnreachableSentence : t::kOtherUnreachableSentence;
}

std::string unreachable_page_html(const UnreachablePage& page) {
  namespace t = unreachable_texts;
  // The headline is escaped once and used for both the title and the h1.
  const std::string headline = base::html_text(unreachable_headline(page));
  std::string html;
  // The reserve is an estimate for the fixed markup plus two bounded details. Escaping can make
  // the string longer, and it then simply grows.
  html.reserve(4096 + 2 * kDetailLimit);
  html += "<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  html += "<title>" + headline + "</title>\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<main>\n";
  html += "<h1>" + headline + "</h1>\n";
  html += "<p class=\"cause\">" + base::html_text(unreachable_sentence(page)) + "</p>\n";
  html += "<div class=\"actions\">\n";
  // Plain forms: the button works with the keyboard and a screen reader and needs no script. The
  // program holds what a retry loads; the form only says "retry".
  html += "<form method=\"get\" action=\"" + retry_request_address() +
          "\"><button class=\"primary\" type=\"submit\" autofocus>" +
          base::html_text(t::kRetryLabel) + "</button></form>\n";
  // Only a page other than the planner offers the way back to the planner.
  if (!page.planner) {
    html += "<form method=\"get\" action=\"" + back_to_planner_request_address() +
            "\"><button class=\"secondary\" type=\"submit\">" +
            base::html_text(t::kBackToPlannerLabel) + "</button></form>\n";
  }
  html += "</div>\n<p class=\"detail\">";
  // An empty engine text leaves out its line and the <br>. The address is always written, even
  // when empty.
  if (!page.engine_text.empty()) html += bounded(page.engine_text) + "<br>\n";
  html += bounded(page.address) + "</p>\n</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace plomira::shell
