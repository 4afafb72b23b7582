# One library per module folder: sources and tests are collected by glob so that adding a file never
# touches a build file. Modules are static libraries that are always linked whole-archive, because much
# of the system registers itself from static initialisers that a plain archive link would drop.

# dravik_module(<name> [DEPS <module>...] [LIBS <imported or system lib>...] [EXCLUDE_DIRS <subdir>...])
function(dravik_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;EXCLUDE_DIRS;TEST_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER sources EXCLUDE REGEX "^${dir}/(.*/)?tests/")
  foreach(sub IN LISTS M_EXCLUDE_DIRS)
    list(FILTER sources EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  if(NOT sources)
    # A module without code yet still exists as a library, so its dependents can name it.
    set(sources ${DRAVIK_ROOT}/cmake/empty_module.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir})
  foreach(dep IN LISTS M_DEPS)
    target_link_libraries(${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
  endforeach()
  if(M_LIBS)
    target_link_libraries(${name} PUBLIC ${M_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAVIK_MODULES ${name})

  if(DRAVIK_BUILD_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(test_sources)
      add_executable(${name}_tests ${test_sources})
      target_include_directories(${name}_tests PRIVATE ${dir}/tests)
      target_link_libraries(${name}_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>"
                            GTest::gtest GTest::gmock GTest::gtest_main ${M_TEST_LIBS})
      if(NOT name STREQUAL "qel_platform")
        # Shared test helpers (qel_testing.h); the platform layer's tests stand below the core.
        target_link_libraries(${name}_tests PRIVATE qel_testing)
      endif()
      # GCC 12 reports impossible overlaps inside std::string copies in optimised test code (a known false
      # positive of -Wrestrict).
      target_compile_options(${name}_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
      target_compile_definitions(${name}_tests PRIVATE
                                 DRAVIK_TEST_DATA_DIR="${dir}/tests/data"
                                 DRAVIK_BINARY_DIR="${CMAKE_BINARY_DIR}")
      gtest_discover_tests(${name}_tests
                           WORKING_DIRECTORY ${dir}/tests
                           DISCOVERY_MODE PRE_TEST
                           PROPERTIES LABELS ${name})
    endif()
  endif()
endfunction()

# dravik_program(<name> MODULES <module>... [SOURCES <file>...])
function(dravik_program name)
  cmake_parse_arguments(P "" "" "MODULES;SOURCES" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  foreach(mod IN LISTS P_MODULES)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${mod}>")
  endforeach()
  # Exported symbols let captured call stacks name the program's own functions.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRAVIK_DIST_DIR}/bin ENABLE_EXPORTS ON)
endfunction()

# Programs run from dist/bin inside the build folder; the data folders they mount beside themselves ("../kestrom",
# "../marrun", "../game") are links to the repository's data, so the build runs on the data being edited.
set(DRAVIK_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${DRAVIK_DIST_DIR}/bin)
foreach(data IN ITEMS "kestrom:kestrom/data" "marrun:marrun/data" "game:game")
  string(REPLACE ":" ";" pair ${data})
  list(GET pair 0 link)
  list(GET pair 1 target)
  if(NOT IS_SYMLINK ${DRAVIK_DIST_DIR}/${link} AND NOT EXISTS ${DRAVIK_DIST_DIR}/${link})
    file(CREATE_LINK ${DRAVIK_ROOT}/${target} ${DRAVIK_DIST_DIR}/${link} SYMBOLIC)
  endif()
endforeach()
