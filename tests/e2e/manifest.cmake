# The release tool's manifest command: what it refuses to write, and what it writes.
add_test(NAME release_tool_manifest
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/manifest_command_test.sh $<TARGET_FILE:plomira-release>
          ${PLOMIRA_TEST_PKI_DIR})
set_tests_properties(release_tool_manifest PROPERTIES TIMEOUT 60)

# The release tool's rollout share: manifest --rollout, and the rollout command.
add_test(NAME release_tool_rollout
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/rollout_command_test.sh $<TARGET_FILE:plomira-release>
          ${PLOMIRA_TEST_PKI_DIR})
set_tests_properties(release_tool_rollout PROPERTIES TIMEOUT 60)
