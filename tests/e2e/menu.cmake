# The application menu of the real program under Xvfb.

set(MENU_E2E ${CMAKE_BINARY_DIR}/e2e/menu)
plomira_test_port(port menu-keys)
plomira_add_variant(menu-keys DIR ${MENU_E2E}/keys
  ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")

plomira_gui_test(menu_keys 300 ${CMAKE_CURRENT_LIST_DIR}/menu/menu_keys_test.py
  ${PLOMIRA_HARNESS_ARGS})
