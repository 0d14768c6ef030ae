# How scripts/test and scripts/check configure the GCC tree build/ (source it): warnings are errors,
# and debug information is line tables only (-g1): the tests never read more of it, a crash's
# backtrace still names files and lines, and full -g costs about a fifth more compile time.
gcc_tree_args=(-S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
