# Update feed: a tiny program that reports what the update code makes of its own executable path,
# run by the unit tests through symbolic links and from places outside an application bundle.
add_executable(feed_exe_probe ${CMAKE_CURRENT_LIST_DIR}/feed_exe_probe.cpp)
plomira_settings_object(feed_exe_probe
  ORIGIN "https://localhost:18443" IDENTIFIER "" VERSION "0.1.4"
  PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}" EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "")
target_link_libraries(feed_exe_probe PRIVATE plomira_core)
add_dependencies(unit_tests feed_exe_probe)
target_compile_definitions(unit_tests PRIVATE
  PLOMIRA_FEED_EXE_PROBE="$<TARGET_FILE:feed_exe_probe>")

# The release tool's check command against a loopback feed.
add_test(NAME release_tool_check
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/feed_check_command_test.sh $<TARGET_FILE:plomira-release>
          ${PLOMIRA_TEST_PKI_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/https_server.py)
set_tests_properties(release_tool_check PROPERTIES TIMEOUT 120)
