# The release tool's pack and install commands: a packed bundle reads back with GNU tar and installs
# over another bundle as the program's update does.
add_test(NAME release_tool_pack_install
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/pack_install_commands_test.sh $<TARGET_FILE:plomira-release>)
set_tests_properties(release_tool_pack_install PROPERTIES TIMEOUT 60)
# An installation killed at any moment leaves the old or the new bundle, never a part of one; the
# next installation clears what the killed one left.
add_test(NAME interrupted_install
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/interrupted_install_test.py
          $<TARGET_FILE:plomira-release>)
set_tests_properties(interrupted_install PROPERTIES TIMEOUT 300)
# scripts/install and scripts/uninstall, per user and (as root) system-wide, with the update loop's
# program variants: installed, started from its launcher, updated in place, removed again.
plomira_gui_test(desktop_install 600 ${CMAKE_CURRENT_LIST_DIR}/install/desktop_install_test.py
  ${PLOMIRA_HARNESS_ARGS})
# scripts/install and scripts/uninstall beside another program's launcher and icons, and with an
# edited list of installed files (per user, no display).
add_test(NAME install_collisions
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/install/install_collision_test.py
          ${PROJECT_SOURCE_DIR})
set_tests_properties(install_collisions PROPERTIES TIMEOUT 120)
# The Debian package from `plomira-release deb`: lintian, apt, the launcher's command, an upgrade
# over a self-updated bundle, purge (as root; it writes to /opt and /usr/share).
plomira_gui_test(debian_package 900 ${CMAKE_CURRENT_LIST_DIR}/install/debian_package_test.py
  ${PLOMIRA_HARNESS_ARGS})
set_tests_properties(debian_package desktop_install PROPERTIES RESOURCE_LOCK "desktop;system_install")
# The release tool's deb command refuses a bundle it cannot make a sound package of.
add_test(NAME release_tool_deb
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deb_command_test.sh $<TARGET_FILE:plomira-release>
          ${CMAKE_BINARY_DIR}/Plomira.app)
set_tests_properties(release_tool_deb PROPERTIES TIMEOUT 120)
