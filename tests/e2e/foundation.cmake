# The real program under Xvfb: window, page, lifecycle. Each test that needs a built-in origin gets
# its own port so tests can run in parallel.

set(FOUNDATION_E2E ${CMAKE_BINARY_DIR}/e2e/foundation)
plomira_test_port(port foundation-window)
plomira_add_variant(foundation-window DIR ${FOUNDATION_E2E}/window
  ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")
plomira_test_port(port foundation-storage)
plomira_add_variant(foundation-storage DIR ${FOUNDATION_E2E}/storage
  ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")
plomira_test_port(port foundation-untrusted)
plomira_add_variant(foundation-untrusted DIR ${FOUNDATION_E2E}/untrusted
  ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "${PLOMIRA_TEST_CA_PEM}" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")
# Start-up failures: a frontend location that does not parse, a feed on plain http.
plomira_test_port(port foundation-startup-failures)
plomira_add_variant(foundation-bad-origin DIR ${FOUNDATION_E2E}/bad-origin
  ORIGIN "not a url" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "" FEED_URL "https://localhost:${port}/downloads/updates/latest.json")
plomira_add_variant(foundation-http-feed DIR ${FOUNDATION_E2E}/http-feed
  ORIGIN "https://localhost:${port}" VERSION "0.1.4" PUBKEY "${PLOMIRA_TEST_PUBKEY_B64}"
  EXTRA_CA "" FEED_URL "http://localhost:${port}/downloads/updates/latest.json")

set(here ${CMAKE_CURRENT_LIST_DIR}/foundation)
plomira_gui_test(foundation_window 300 ${here}/window_test.py ${PLOMIRA_HARNESS_ARGS})
plomira_gui_test(foundation_storage 300 ${here}/storage_test.py ${PLOMIRA_HARNESS_ARGS})
plomira_gui_test(foundation_startup_failures 300 ${here}/startup_failure_test.py
  ${PLOMIRA_HARNESS_ARGS})

# A signal to end while the program starts: a preloaded library raises it in the toolkit's start.
add_library(signal_in_start_up MODULE ${here}/signal_in_start_up.c)
target_link_libraries(signal_in_start_up PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(signal_in_start_up PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${FOUNDATION_E2E})
plomira_gui_test(foundation_end_signals 300 ${here}/end_signal_test.py ${PLOMIRA_HARNESS_ARGS})
