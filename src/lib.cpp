#include "lib.hpp"

namespace plomira {

void run() {}

}  // namespace plomira
