# The window's own page when the planner cannot be reached, under Xvfb against a loopback host the
# test starts, stops and turns into a 503 or a foreign certificate as it goes.

# The one port the variant's origin names; the test reads it from its environment.
set(UNREACHABLE_PORT 18480)

plomira_add_variant(unreachable-planner DIR ${CMAKE_BINARY_DIR}/e2e/unreachable/planner
  ORIGIN "https://localhost:${UNREACHABLE_PORT}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}"
  FEED_URL "https://localhost:${UNREACHABLE_PORT}/downloads/updates/latest.json")

plomira_gui_test(unreachable_page 600 ${CMAKE_CURRENT_LIST_DIR}/unreachable/unreachable_test.py
  ${PLOMIRA_HARNESS_ARGS})
set_property(TEST unreachable_page APPEND PROPERTY ENVIRONMENT
  PLOMIRA_UNREACHABLE_PORT=${UNREACHABLE_PORT})
