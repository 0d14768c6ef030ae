#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace plomira::fakes {

// A window.ipc message as the page's transport writes it: "key", "callback" and "error" first, in
// that order (those of them the message has), then its other members.
inline std::string ipc_text_of(nlohmann::json message) {
  std::string text = "{";
  for (const char* name : {"key", "callback", "error"}) {
    if (!message.contains(name)) continue;
    if (text.size() > 1) text += ',';
    text += nlohmann::json(name).dump() + ":" + message[name].dump();
    message.erase(name);
  }
  const std::string rest = message.dump();
  if (rest != "{}") text += (text.size() > 1 ? "," : "") + rest.substr(1, rest.size() - 2);
  return text + "}";
}

}  // namespace plomira::fakes
