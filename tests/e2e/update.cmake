# The whole update loop in the real program under Xvfb: an installed 0.1.4 bundle, a signed 0.1.5
# release on a loopback maker host, the Dutch question answered with the keyboard.

set(UPDATE_E2E ${CMAKE_BINARY_DIR}/e2e/update)
plomira_test_port(port update)
foreach(release old:0.1.4 new:0.1.5)
  string(REPLACE ":" ";" parts ${release})
  list(GET parts 0 name)
  list(GET parts 1 version)
  plomira_add_variant(update-${name} DIR ${UPDATE_E2E}/${name}
    ORIGIN "https://localhost:${port}" VERSION "${version}" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
    EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "")
endforeach()
# Its origin has a port of its own, and its feed lives on the next, where nothing listens.
plomira_test_port(offline_port update-offline COUNT 2)
math(EXPR offline_feed_port "${offline_port} + 1")
plomira_add_variant(update-offline DIR ${UPDATE_E2E}/offline
  ORIGIN "https://localhost:${offline_port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${offline_feed_port}/downloads/updates/latest.json")

plomira_gui_test(update_loop 600 ${CMAKE_CURRENT_LIST_DIR}/update/update_test.py
  ${PLOMIRA_HARNESS_ARGS})
