# What the release tool's deb command puts into a package besides the bundle, built into the tool so
# that it needs nothing but a bundle: the texts of resources/ (launcher, metadata, polkit action,
# maintainer scripts), the launcher icons, and the package settings of this build.

# plomira_package_files(TARGET)
function(plomira_package_files target)
  set(gen ${CMAKE_BINARY_DIR}/generated)
  set(res ${PROJECT_SOURCE_DIR}/resources)
  file(GLOB debian_files CONFIGURE_DEPENDS ${res}/debian/*)
  plomira_embed_files(${gen}/package_texts.cpp plomira::release_tool::texts
    ${res}/launcher.desktop.in ${res}/metainfo.xml.in ${res}/polkit/update.policy.in ${debian_files})
  target_sources(${target} PRIVATE ${gen}/package_texts.cpp ${gen}/package_texts.hpp)
  # The hicolor sizes and the image each one installs, as scripts/install-layout.sh has them.
  foreach(icon 32:32x32.png 128:128x128.png 256:128x128@2x.png)
    string(REPLACE ":" ";" parts ${icon})
    list(GET parts 0 size)
    list(GET parts 1 png)
    set(name package_icon_${size})
    add_custom_command(
      OUTPUT ${gen}/${name}.cpp ${gen}/${name}.hpp
      COMMAND ${CMAKE_COMMAND} -DIN=${res}/icons/${png} -DOUT_CPP=${gen}/${name}.cpp
              -DOUT_HPP=${gen}/${name}.hpp -DHEADER=${name}.hpp -DNS=plomira::release_tool
              -DNAME=${name} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedBytesRun.cmake
      DEPENDS ${res}/icons/${png} ${PROJECT_SOURCE_DIR}/cmake/EmbedBytesRun.cmake
      COMMENT "Embedding the ${png} icon for packages"
      VERBATIM)
    target_sources(${target} PRIVATE ${gen}/${name}.cpp ${gen}/${name}.hpp)
  endforeach()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/plomira-release)
  configure_file(${PROJECT_SOURCE_DIR}/tools/plomira-release/package_settings.cpp.in
    ${gen}/package_settings.cpp @ONLY)
  target_sources(${target} PRIVATE ${gen}/package_settings.cpp)
endfunction()
