# The window's own page when the planner cannot be reached, under Xvfb against a loopback host the
# test starts, stops and turns into a 503 or a foreign certificate as it goes.

# The feed is on a port nobody serves: the update check is offline all along (and silent), and
# every connection the planner's host counts is the page's.
plomira_test_port(port unreachable)
plomira_test_port(feed_port unreachable-feed)
plomira_add_variant(unreachable-planner DIR ${CMAKE_BINARY_DIR}/e2e/unreachable/planner
  ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}"
  FEED_URL "https://localhost:${feed_port}/downloads/updates/latest.json")

plomira_gui_test(unreachable_page 600 ${CMAKE_CURRENT_LIST_DIR}/unreachable/unreachable_test.py
  ${PLOMIRA_HARNESS_ARGS})
