#pragma once
#include <string>
#include <string_view>

#include "shell/page/load_failure.hpp"

namespace plomira::shell {

// The page the window shows instead of a page that did not load, in Dutch whatever the system
// language, in the tone of the update dialogs. It is served from the application's own scheme,
// needs no network and calls no command: its buttons are plain forms whose targets show the same
// page and tell the program what to do; what is loaded then is held by the program.
namespace unreachable_texts {
inline constexpr std::string_view kNoNetworkHeadline = "Geen internetverbinding";
inline constexpr std::string_view kNoNetworkSentence =
    "Je computer is niet verbonden met internet; Plomira gaat vanzelf verder zodra de verbinding "
    "terug is.";
inline constexpr std::string_view kUnreachableHeadline = "De planner is niet bereikbaar";
inline constexpr std::string_view kUnreachableSentence =
    "De planner kan nu niet worden bereikt; Plomira probeert het vanzelf opnieuw.";
inline constexpr std::string_view kOtherUnreachableHeadline = "Deze pagina is niet bereikbaar";
inline constexpr std::string_view kOtherUnreachableSentence =
    "Deze pagina kan nu niet worden bereikt; Plomira probeert het vanzelf opnieuw.";
inline constexpr std::string_view kNotSafeHeadline = "Verbinding niet veilig";
inline constexpr std::string_view kNotSafeSentence =
    "De verbinding met de planner is niet veilig, daarom opent Plomira de planner niet.";
inline constexpr std::string_view kOtherNotSafeSentence =
    "De verbinding met deze pagina is niet veilig, daarom opent Plomira de pagina niet.";
inline constexpr std::string_view kBeingUpdatedHeadline = "De planner wordt bijgewerkt";
inline constexpr std::string_view kBeingUpdatedSentence =
    "De planner is even niet beschikbaar; Plomira probeert het vanzelf opnieuw.";
inline constexpr std::string_view kRetryLabel = "Opnieuw proberen";
inline constexpr std::string_view kBackToPlannerLabel = "Terug naar de planner";
}  // namespace unreachable_texts

// Where the page lives, and the two addresses its buttons ask for.
std::string unreachable_page_address();
std::string retry_request_address();
std::string back_to_planner_request_address();

struct UnreachablePage {
  FailureCause cause = FailureCause::unreachable;
  bool planner = true;      // the failed address is the planner's; otherwise a second button
  std::string address;      // the address that failed; outside input
  std::string engine_text;  // the engine's description of the failure; outside input
};

// The page's headline and sentence.
std::string_view unreachable_headline(const UnreachablePage& page);
std::string_view unreachable_sentence(const UnreachablePage& page);

// The whole document (UTF-8 HTML); the address and the engine's text are escaped and cut to a
// bounded length.
std::string unreachable_page_html(const UnreachablePage& page);

// The content security policy the page is served with: it runs no script of its own, loads
// nothing, and its forms go only to the application's own scheme.
std::string unreachable_page_policy();

}  // namespace plomira::shell
