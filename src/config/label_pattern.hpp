#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace plomira::config {

// A glob over window and web-view labels: `*`, `?` and bracket classes, matched the way fnmatch(3)
// matches file names without special treatment of '/' or leading dots. A pattern without those
// characters matches only the identical label.
class LabelPattern {
 public:
  // Fails on a bracket class that is never closed, which would otherwise silently match a literal
  // '['.
  static std::expected<LabelPattern, std::string> compile(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  explicit LabelPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace plomira::config
