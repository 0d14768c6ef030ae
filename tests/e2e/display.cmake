# The real program on a Wayland compositor (headless weston) and on an X screen at twice the scale.

set(DISPLAY_E2E ${CMAKE_BINARY_DIR}/e2e/display)
foreach(name wayland hidpi)
  plomira_test_port(port display-${name})
  plomira_add_variant(display-${name} DIR ${DISPLAY_E2E}/${name}
    ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
    EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")
endforeach()

plomira_gui_test(display 300 ${CMAKE_CURRENT_LIST_DIR}/display/display_test.py ${PLOMIRA_HARNESS_ARGS})
