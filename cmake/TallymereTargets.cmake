# Helpers shared by the folders' CMakeLists.

include(GNUInstallDirs)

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
# folder's headers and linking the given libraries publicly. Its code may go
# into a module (below) as well as into the programs: position-independent,
# with calls inside the library still bound directly as in a program.
function(tallymere_library target folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  tallymere_publish_headers(${target} ${folder})
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
endfunction()

# Where the desktop program's modules lie, relative to the programs: the
# same in the build tree as when installed (or unpacked anywhere), so the
# program finds them from its own folder and from nowhere else.
file(RELATIVE_PATH TALLYMERE_MODULE_DIR_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/tallymere)

# A module that the desktop program opens when one of its functions is first
# used, so that the libraries it links are not mapped at start: the listed
# sources (its entry point) and the libraries linked into it, all hidden
# except the entry point. The loader named by LOADER is told the module's
# path relative to the program as TALLYMERE_<NAME>_MODULE_FROM_PROGRAM, and
# waits for it to be built.
function(tallymere_module target)
  cmake_parse_arguments(ARG "" "NAME;LOADER" "SOURCES;LINKS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINKS})
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL LINKER:--no-undefined)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME tallymere_${ARG_NAME}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${TALLYMERE_MODULE_DIR_FROM_PROGRAM})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tallymere)
  string(TOUPPER ${ARG_NAME} upper)
  target_compile_definitions(${ARG_LOADER} PRIVATE
    TALLYMERE_${upper}_MODULE_FROM_PROGRAM="${TALLYMERE_MODULE_DIR_FROM_PROGRAM}/$<TARGET_FILE_NAME:${target}>")
  add_dependencies(${ARG_LOADER} ${target})
endfunction()
