#pragma once
#include <string>
#include <string_view>

namespace plomira::update {

// Quotes `text` as one POSIX shell word in which every character stands for itself: the whole text
// goes between single quotes, and each single quote in it becomes '\'' (close, escaped quote,
// reopen). Nothing inside single quotes is expanded, so no path can change what a command runs.
std::string shell_quote(std::string_view text);

}  // namespace plomira::update
