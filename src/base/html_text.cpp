/*
 * Escapes text for HTML one byte at a time, writing entities for markup characters and spaces for
 * control bytes.
 */
#include "base/html_text.hpp"

namespace plomira::base {

std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up stay as they are, so UTF-8 sequences pass through; a newline becomes
        // a space.
        out += (byte < 0x20 && c != '\t') || byte == 0x7f ? ' ' : c;
      }
    }
  }
  return out;
}

}  // namespace plomira::base
