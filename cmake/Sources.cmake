# Sets `out` to every .cc file below `folder`. A file joins the build by being in its folder.
function(keylattice_sources out folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cc)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
