# The release tool's check command against a loopback feed.
add_test(NAME release_tool_check
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/feed_check_command_test.sh $<TARGET_FILE:plomira-release>
          ${PLOMIRA_TEST_PKI_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/https_server.py)
set_tests_properties(release_tool_check PROPERTIES TIMEOUT 120)
