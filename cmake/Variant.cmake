# Build-time settings are compiled into one small object per executable, so one build tree can hold
# the production program and any number of test or demo variants that share every other object.

# plomira_settings_object(TARGET ORIGIN o IDENTIFIER i VERSION v PUBKEY p EXTRA_CA pem FEED_URL f)
function(plomira_settings_object target)
  cmake_parse_arguments(S "" "ORIGIN;IDENTIFIER;VERSION;PUBKEY;EXTRA_CA;FEED_URL" "" ${ARGN})
  if(NOT S_PUBKEY)
    file(READ ${PROJECT_SOURCE_DIR}/resources/update.pub.b64 S_PUBKEY)
    string(STRIP "${S_PUBKEY}" S_PUBKEY)
  endif()
  set(S_EXTRA_CA_PEM "")
  if(S_EXTRA_CA)
    if(EXISTS "${S_EXTRA_CA}")
      file(READ "${S_EXTRA_CA}" S_EXTRA_CA_PEM)
    else()
      message(FATAL_ERROR "PLOMIRA_EXTRA_CA: no such file: ${S_EXTRA_CA}")
    endif()
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/settings/${target}/build_settings.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/src/config/build_settings.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# plomira_identifier(OUT ORIGIN IDENTIFIER): IDENTIFIER when set, else the origin's host labels in
# reverse order followed by "planner" (https://plomira.example gives example.plomira.planner).
function(plomira_identifier out origin identifier)
  if(identifier)
    set(${out} "${identifier}" PARENT_SCOPE)
    return()
  endif()
  set(id "planner")
  if(origin MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#]*@)?([^/:?#@]+)")
    string(TOLOWER "${CMAKE_MATCH_2}" host)
    string(REPLACE "." ";" labels "${host}")
    foreach(label ${labels})
      set(id "${label}.${id}")
    endforeach()
  endif()
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

# plomira_add_variant(TARGET DIR dir ORIGIN ... VERSION ... PUBKEY ... EXTRA_CA ... FEED_URL ...)
# Makes DIR/Plomira.app/Contents/MacOS/plomira-planner, the administrator's installer beside it
# (plomira-installer, with the same public key) and DIR/Plomira.app/Contents/Info.plist.
function(plomira_add_variant target)
  cmake_parse_arguments(V "" "DIR;ORIGIN;IDENTIFIER;VERSION;PUBKEY;EXTRA_CA;FEED_URL" "" ${ARGN})
  add_executable(${target} $<TARGET_OBJECTS:plomira_main>)
  # The bundle states its identifier (the installer names the launcher and icons after it), and
  # the program is built with the very same one (its window class).
  plomira_identifier(identifier "${V_ORIGIN}" "${V_IDENTIFIER}")
  plomira_settings_object(${target}
    ORIGIN "${V_ORIGIN}" IDENTIFIER "${identifier}" VERSION "${V_VERSION}"
    PUBKEY "${V_PUBKEY}" EXTRA_CA "${V_EXTRA_CA}" FEED_URL "${V_FEED_URL}")
  target_link_libraries(${target} PRIVATE plomira_program)
  set(bundle ${V_DIR}/Plomira.app)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME plomira-planner
    RUNTIME_OUTPUT_DIRECTORY ${bundle}/Contents/MacOS)
  # The installer runs as root: the core alone, and only the libraries it calls (no web client).
  add_executable(${target}-installer $<TARGET_OBJECTS:plomira_installer_main>)
  plomira_settings_object(${target}-installer
    ORIGIN "${V_ORIGIN}" IDENTIFIER "${identifier}" VERSION "${V_VERSION}"
    PUBKEY "${V_PUBKEY}" EXTRA_CA "" FEED_URL "${V_FEED_URL}")
  target_link_libraries(${target}-installer PRIVATE plomira_core)
  target_link_options(${target}-installer PRIVATE -Wl,--as-needed)
  set_target_properties(${target}-installer PROPERTIES
    OUTPUT_NAME plomira-installer
    RUNTIME_OUTPUT_DIRECTORY ${bundle}/Contents/MacOS)
  # Building the program builds its whole bundle.
  add_dependencies(${target} ${target}-installer)
  set(PLIST_EXECUTABLE plomira-planner)
  set(PLIST_VERSION "${V_VERSION}")
  set(PLIST_IDENTIFIER "${identifier}")
  configure_file(${PROJECT_SOURCE_DIR}/resources/Info.plist.in ${bundle}/Contents/Info.plist @ONLY)
endfunction()
