# Loopback ports for the test and benchmark programs whose built-in origin names one. Each build
# folder gets its own block, chosen when it is first configured and kept in its cache, so two
# checkouts (or two build folders) can run their end-to-end tests at the same time. Hosts that need
# no fixed origin bind port 0 instead.
#
#   plomira_test_port(VAR NAME [COUNT n])  VAR = the first of n ports (default 1) given to NAME
#
# The names and ports are written to <build>/test-ports.txt ("NAME PORT" a line), where the test
# harness reads them (harness.port(NAME)).
set(PLOMIRA_TEST_PORT_BLOCK_SIZE 64)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_port_block.py ${CMAKE_BINARY_DIR}
          ${PLOMIRA_TEST_PORT_BLOCK_SIZE} "${PLOMIRA_TEST_PORT_BASE}"
  OUTPUT_VARIABLE plomira_port_base OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE plomira_port_rc)
if(NOT plomira_port_rc EQUAL 0 OR NOT plomira_port_base MATCHES "^[0-9]+$")
  message(FATAL_ERROR "could not claim a block of loopback ports for the tests")
endif()
set(PLOMIRA_TEST_PORT_BASE ${plomira_port_base} CACHE STRING
  "First of the loopback ports this build folder's test programs are built for" FORCE)
set_property(GLOBAL PROPERTY PLOMIRA_TEST_PORTS_USED 0)
set(PLOMIRA_TEST_PORTS_FILE ${CMAKE_BINARY_DIR}/test-ports.txt)
file(WRITE ${PLOMIRA_TEST_PORTS_FILE} "")

function(plomira_test_port var name)
  cmake_parse_arguments(P "" "COUNT" "" ${ARGN})
  if(NOT P_COUNT)
    set(P_COUNT 1)
  endif()
  get_property(used GLOBAL PROPERTY PLOMIRA_TEST_PORTS_USED)
  math(EXPR next "${used} + ${P_COUNT}")
  if(next GREATER PLOMIRA_TEST_PORT_BLOCK_SIZE)
    message(FATAL_ERROR "more than ${PLOMIRA_TEST_PORT_BLOCK_SIZE} test ports; raise the block size")
  endif()
  set_property(GLOBAL PROPERTY PLOMIRA_TEST_PORTS_USED ${next})
  math(EXPR port "${PLOMIRA_TEST_PORT_BASE} + ${used}")
  file(APPEND ${PLOMIRA_TEST_PORTS_FILE} "${name} ${port}\n")
  set(${var} ${port} PARENT_SCOPE)
endfunction()
