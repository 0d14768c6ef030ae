# The command bridge in the real program under Xvfb. Two loopback ports: the planner's origin, and
# the next one, a second origin on the same host.

set(BRIDGE_E2E ${CMAKE_BINARY_DIR}/e2e/bridge)
plomira_test_port(port bridge COUNT 2)
plomira_add_variant(bridge-e2e DIR ${BRIDGE_E2E}/program
  ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")

plomira_gui_test(bridge_e2e 300 ${CMAKE_CURRENT_LIST_DIR}/bridge/bridge_test.py
  ${PLOMIRA_HARNESS_ARGS})
