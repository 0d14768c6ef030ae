# Debian's hardening flags for every object and executable of the build, as dpkg-buildflags gives
# them to the distribution's own packages (stack protector, fortified functions, format checks,
# full RELRO with immediate binding; the compiler makes position-independent executables by
# default), plus the stack-clash and control-flow protection the compiler has. The normal build
# gets them too, so what the tests run is what the package ships.
#
# Trees with sanitizers go without: the fortified functions and AddressSanitizer check the same
# calls in two ways that do not agree.
if(PLOMIRA_FUZZ OR PLOMIRA_SANITIZE)
  return()
endif()

include(CheckCXXCompilerFlag)
find_program(PLOMIRA_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# One variable of dpkg-buildflags with every hardening feature on, less what only concerns
# optimisation, debug information and file paths: the build type decides those.
function(plomira_debian_flags variable out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${PLOMIRA_DPKG_BUILDFLAGS} --get ${variable}
    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${text}")
  list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-f(file|debug|macro)-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

plomira_debian_flags(CXXFLAGS plomira_hardening_compile)
plomira_debian_flags(CPPFLAGS plomira_hardening_preprocess)
plomira_debian_flags(LDFLAGS plomira_hardening_link)
foreach(flag -fstack-clash-protection -fcf-protection=full -mbranch-protection=standard)
  string(MAKE_C_IDENTIFIER "PLOMIRA_HAS${flag}" has)
  check_cxx_compiler_flag(${flag} ${has})
  if(${has})
    list(APPEND plomira_hardening_compile ${flag})
  endif()
endforeach()

add_compile_options(${plomira_hardening_compile})
# Fortified functions need the optimiser: without it the compiler warns, and warnings are errors.
foreach(flag ${plomira_hardening_preprocess})
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
endforeach()
add_link_options(${plomira_hardening_link})
message(STATUS "Hardening: ${plomira_hardening_compile} ${plomira_hardening_preprocess} ${plomira_hardening_link}")
