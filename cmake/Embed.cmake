# plomira_embed_files(OUT_CPP NAMESPACE FILE...)
# Generates OUT_CPP (and OUT_CPP's .hpp) holding each file's text as a std::string_view named after
# the file (non-alphanumerics become '_'), regenerated whenever a file changes.
function(plomira_embed_files out_cpp ns)
  set(files ${ARGN})
  get_filename_component(out_dir ${out_cpp} DIRECTORY)
  get_filename_component(out_name ${out_cpp} NAME_WE)
  set(out_hpp ${out_dir}/${out_name}.hpp)
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${out_cpp} ${out_hpp}
    COMMAND ${CMAKE_COMMAND} -DOUT_CPP=${out_cpp} -DOUT_HPP=${out_hpp} -DNS=${ns} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedRun.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/EmbedRun.cmake
    COMMENT "Embedding ${out_name}"
    VERBATIM)
endfunction()
