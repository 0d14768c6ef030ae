#pragma once
#include <string>
#include <string_view>

namespace plomira::base {

// `text` as HTML element content or a quoted attribute value: the five markup characters become
// entities and control characters (other than tab) become spaces, so outside input shows as the
// characters it holds and never as markup.
std::string html_text(std::string_view text);

}  // namespace plomira::base
