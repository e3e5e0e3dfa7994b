# Helpers shared by the folders' CMakeLists.

# Every folder is reached by its users as "<folder>/name.hpp". The include
# directory a library publishes holds only a link named <folder> to its own
# source folder, so a target sees the headers of the libraries it links and
# no others: an include that crosses the layering fails to compile.
function(tallymere_publish_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()

# A static library made of the listed sources of one folder, publishing that
# folder's headers and linking the given libraries publicly.
function(tallymere_library target folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  tallymere_publish_headers(${target} ${folder})
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
endfunction()
