# The real program under Xvfb: window, page, lifecycle. Loopback ports 18441-18449 are this
# area's; each test that needs a built-in origin gets its own port so tests can run in parallel.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(FOUNDATION_E2E ${CMAKE_BINARY_DIR}/e2e/foundation)
plomira_add_variant(foundation-window DIR ${FOUNDATION_E2E}/window
  ORIGIN "https://localhost:18441" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:18441/downloads/updates/latest.json")
plomira_add_variant(foundation-storage DIR ${FOUNDATION_E2E}/storage
  ORIGIN "https://localhost:18442" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:18442/downloads/updates/latest.json")
plomira_add_variant(foundation-untrusted DIR ${FOUNDATION_E2E}/untrusted
  ORIGIN "https://localhost:18443" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:18443/downloads/updates/latest.json")
# Start-up failures: a frontend location that does not parse, a feed on plain http.
plomira_add_variant(foundation-bad-origin DIR ${FOUNDATION_E2E}/bad-origin
  ORIGIN "not a url" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "" FEED_URL "https://localhost:18449/downloads/updates/latest.json")
plomira_add_variant(foundation-http-feed DIR ${FOUNDATION_E2E}/http-feed
  ORIGIN "https://localhost:18449" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "" FEED_URL "http://localhost:18449/downloads/updates/latest.json")

# Programs under Xvfb take one lock, "desktop": two WebKit programs starting at once on two cores
# can each miss their window deadline, while the core tests still run beside them.
function(foundation_e2e name script)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/foundation/${script}
            --build ${CMAKE_BINARY_DIR} --pki ${PLOMIRA_TEST_PKI_DIR} --source ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop)
endfunction()
foundation_e2e(foundation_window window_test.py)
foundation_e2e(foundation_storage storage_test.py)
foundation_e2e(foundation_startup_failures startup_failure_test.py)
