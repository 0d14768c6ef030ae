#pragma once
#include <string>

#include "config/app_context.hpp"

namespace plomira::app {

// The address a window's web view opens. An application path is resolved against the frontend
// location, except "index.html", which opens the frontend location itself; an absolute address is
// opened as it stands.
std::string window_address(const config::WindowUrl& url, const config::BuildConfig& build);

}  // namespace plomira::app
