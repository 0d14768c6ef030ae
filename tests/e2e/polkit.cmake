# The update's administrator path through the real pkexec: the test hosts a system message bus and
# polkitd for its own duration (so it also holds the "system_bus" lock), installs the update's
# polkit action and a rules file (the machine-wide "system_install" lock), runs the program as a
# system user of its own, and skips with status 77 where the machine already runs a system bus. It
# reuses the update loop's variants and port, which the shared "desktop" lock keeps from
# overlapping with that test.
plomira_gui_test(update_polkit 600 ${CMAKE_CURRENT_LIST_DIR}/polkit/polkit_update_test.py
  ${PLOMIRA_HARNESS_ARGS})
set_tests_properties(update_polkit PROPERTIES SKIP_RETURN_CODE 77
  RESOURCE_LOCK "desktop;system_bus;system_install")
# The administrator's installer run directly as root on signed, foreign-key, older and truncated
# releases, and what it loads.
add_test(NAME update_installer
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/polkit/installer_test.py
          ${PLOMIRA_HARNESS_ARGS})
set_tests_properties(update_installer PROPERTIES TIMEOUT 300
  ENVIRONMENT PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR}/e2e:${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
# The Debian package's copy updated through the package system: the 0.1.4 package installed with
# apt, a signed 0.1.5 package and archive under all three keys, pkexec and polkitd as above, then
# dpkg's record checked; the installer's refusals of packages it must not install (each leaving
# 0.1.4 installed and unchanged), and the wall time of the package path against the archive path.
# Installs and purges the package (the machine-wide "system_install" lock).
plomira_gui_test(update_package 1200 ${CMAKE_CURRENT_LIST_DIR}/polkit/package_update_test.py
  ${PLOMIRA_HARNESS_ARGS})
set_tests_properties(update_package PROPERTIES SKIP_RETURN_CODE 77
  RESOURCE_LOCK "desktop;system_bus;system_install")
