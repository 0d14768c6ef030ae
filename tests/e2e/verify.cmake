# The release tool's verify command, against the reference minisign tool.
add_test(NAME release_tool_verify
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/verify_command_test.sh $<TARGET_FILE:plomira-release>
          ${PLOMIRA_TEST_PKI_DIR})
set_tests_properties(release_tool_verify PROPERTIES TIMEOUT 60)
