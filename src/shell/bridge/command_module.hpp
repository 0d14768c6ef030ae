#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "config/permissions.hpp"

namespace plomira::shell {

// One admitted call as a module sees it.
struct CommandCall {
  std::string_view key;               // the full command key
  const nlohmann::json& args;         // JSON arguments; an empty object for raw bodies
  std::span<const std::uint8_t> raw;  // the body when the page sent raw bytes, else empty
  std::string_view window_label;      // window holding the calling web view
  std::string_view webview_label;     // the calling web view
  const std::vector<config::GrantEntry>& grants;  // the grants that admitted the call
};

// A command's answer: a JSON value for the page, or the text its promise is rejected with.
using CommandResult = std::expected<nlohmann::json, std::string>;

// A named group of commands reachable as "plugin:<name>|<command>". Modules are called on the main
// thread only.
class CommandModule {
 public:
  virtual ~CommandModule() = default;
  virtual std::string_view name() const = 0;
  // False makes the call fail with "Command {command} not found".
  virtual bool knows(std::string_view command) const = 0;
  virtual CommandResult handle(std::string_view command, const CommandCall& call) = 0;
  // The page in the web view labelled `webview_label` went away (it loaded anew): whatever the
  // module kept for it goes too, so nothing a page leaves behind piles up across reloads.
  virtual void page_gone(std::string_view /*webview_label*/) {}
};

}  // namespace plomira::shell
