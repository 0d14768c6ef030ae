#include "lib.hpp"

int main() {
  plomira::run();
  return 0;
}
