#pragma once
#include <array>
#include <string_view>

namespace plomira::shell {

// The web view's two custom schemes, both served under host "localhost": the asset scheme is the
// application's own scheme origin; the command scheme carries command requests from the page.
inline constexpr std::string_view kAssetScheme = "plomira-asset";
inline constexpr std::string_view kCommandScheme = "plomira-ipc";
inline constexpr std::string_view kSchemeHost = "localhost";
inline constexpr std::array<std::string_view, 2> kCustomSchemes = {kAssetScheme, kCommandScheme};

}  // namespace plomira::shell
