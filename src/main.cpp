/*
 * Entry point that hands the whole program to plomira::run, which never returns.
 */
#include "lib.hpp"

int main() { plomira::run(); }
