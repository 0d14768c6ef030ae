#include "update/json_document.hpp"

#include <exception>
#include <new>
#include <set>

#include "base/json_nesting.hpp"

namespace plomira::update {
namespace {

using json = nlohmann::json;

// Walks the document once more, only to see which objects repeat a member name.
class DuplicateFinder : public nlohmann::json_sax<json> {
 public:
  std::vector<DuplicateMember> found;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }

  bool start_object(std::size_t) override {
    open();
    frames_.push_back({true, {}, {}, 0});
    return true;
  }
  bool key(string_t& name) override {
    auto& frame = frames_.back();
    if (!frame.names.insert(name).second) found.push_back({path(), name});
    frame.current = name;
    return true;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    open();
    frames_.push_back({false, {}, {}, 0});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    bool object;
    std::set<std::string> names;
    std::string current;  // the member being read, or the array index
    std::size_t next_index;
  };
  std::vector<Frame> frames_;

  // A value starts inside the innermost container: arrays number their elements.
  void open() {
    if (!frames_.empty() && !frames_.back().object) {
      frames_.back().current = std::to_string(frames_.back().next_index++);
    }
  }
  bool value() {
    open();
    return true;
  }
  std::vector<std::string> path() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) names.push_back(frames_[i].current);
    return names;
  }
};

}  // namespace

std::expected<JsonDocument, std::string> parse_json_document(std::string_view text) {
  // A manifest nests three levels; deeper text is refused before the reader builds anything.
  if (base::json_nests_deeper_than(text, kMaxJsonDepth)) {
    return std::unexpected("the JSON text nests deeper than " + std::to_string(kMaxJsonDepth) +
                           " levels");
  }
  // Whatever the reader refuses (syntax, a number out of range, memory) is an error value: this
  // text comes from the network and nothing in it may end the program.
  try {
    JsonDocument document;
    document.value = json::parse(text);
    DuplicateFinder finder;
    json::sax_parse(text, &finder);
    document.duplicates = std::move(finder.found);
    return document;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory while reading the JSON text"));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace plomira::update
