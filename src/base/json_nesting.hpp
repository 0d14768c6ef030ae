#pragma once
#include <cstddef>
#include <string_view>

namespace plomira::base {

// Whether a JSON text's arrays and objects nest deeper than `limit`, by one pass over its bytes
// that keeps nothing but a count (brackets inside strings do not count). A JSON parser keeps a
// record for every level it enters, even of a part it throws away: a text of nothing but "[" would
// cost it many times its own size, so such a text is refused by this look first. Text that is not
// JSON gets some answer; the parser finds its fault afterwards.
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace plomira::base
