# The whole update loop in the real program under Xvfb: an installed 0.1.4 bundle, a signed 0.1.5
# release on a loopback maker host, the Dutch question answered with the keyboard. Ports 18471-18473.

set(UPDATE_E2E ${CMAKE_BINARY_DIR}/e2e/update)
foreach(release old:0.1.4 new:0.1.5)
  string(REPLACE ":" ";" parts ${release})
  list(GET parts 0 name)
  list(GET parts 1 version)
  plomira_add_variant(update-${name} DIR ${UPDATE_E2E}/${name}
    ORIGIN "https://localhost:18471" VERSION "${version}" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
    EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "")
endforeach()
# Its feed lives on a port where nothing listens.
plomira_add_variant(update-offline DIR ${UPDATE_E2E}/offline
  ORIGIN "https://localhost:18472" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:18473/downloads/updates/latest.json")

plomira_gui_test(update_loop 600 ${CMAKE_CURRENT_LIST_DIR}/update/update_test.py
  ${PLOMIRA_HARNESS_ARGS})
