# The real program on a Wayland compositor (headless weston) and on an X screen at twice the scale.
# Ports 18481-18482.

set(DISPLAY_E2E ${CMAKE_BINARY_DIR}/e2e/display)
foreach(variant wayland:18481 hidpi:18482)
  string(REPLACE ":" ";" parts ${variant})
  list(GET parts 0 name)
  list(GET parts 1 port)
  plomira_add_variant(display-${name} DIR ${DISPLAY_E2E}/${name}
    ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
    EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")
endforeach()

plomira_gui_test(display 300 ${CMAKE_CURRENT_LIST_DIR}/display/display_test.py ${PLOMIRA_HARNESS_ARGS})
