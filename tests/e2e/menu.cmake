# The application menu of the real program under Xvfb. Loopback ports 18460-18469 are this area's.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(MENU_E2E ${CMAKE_BINARY_DIR}/e2e/menu)
plomira_add_variant(menu-keys DIR ${MENU_E2E}/keys
  ORIGIN "https://localhost:18460" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:18460/downloads/updates/latest.json")

function(menu_e2e name script)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/menu/${script}
            --build ${CMAKE_BINARY_DIR} --pki ${PLOMIRA_TEST_PKI_DIR} --source ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop)
endfunction()
menu_e2e(menu_keys menu_keys_test.py)
