# lumivane_add_area(<area> DEPENDS <targets...>)
# One static library per folder of LumivaneKit; every .cpp below the folder belongs to it.
function(lumivane_add_area area)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LumivaneKit/${area}/*.cpp)
  if(NOT _sources)
    set(_sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(lumivane_${area} STATIC ${_sources})
  target_include_directories(lumivane_${area} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(lumivane_${area} PUBLIC ${ARG_DEPENDS})
  target_compile_definitions(lumivane_${area} PUBLIC
    LUMIVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# lumivane_add_test_area(<area> LIBS <targets...> [MAIN <target>] [TEST_FILTER <filter>]
#                        [COST <n>])
# One GoogleTest executable per folder of tests/. MAIN replaces GoogleTest's own main
# (the desktop tests use one that creates the QApplication first). TEST_FILTER limits the
# tests registered one by one (a suite that needs a wrapper is registered on its own).
# COST makes ctest start the area's tests before those of areas without one.
function(lumivane_add_test_area area)
  cmake_parse_arguments(ARG "" "MAIN;TEST_FILTER;COST" "LIBS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN GTest::gtest_main)
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(LUMIVANE_SANITIZE STREQUAL "thread")
    lumivane_keep_concurrency_sources(_sources)
  endif()
  if(NOT _sources)
    return()
  endif()
  add_executable(test_${area} ${_sources})
  target_link_libraries(test_${area} PRIVATE ${ARG_LIBS} lumivane_test_support ${ARG_MAIN} GTest::gmock)
  set(_filter)
  if(ARG_TEST_FILTER)
    set(_filter TEST_FILTER "${ARG_TEST_FILTER}")
  endif()
  set(_cost)
  if(ARG_COST)
    set(_cost COST ${ARG_COST})
  endif()
  gtest_discover_tests(test_${area}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${_filter}
    TEST_PREFIX "${area}."
    PROPERTIES LABELS ${area} ENVIRONMENT "LUMIVANE_FIXTURE_DIR=${LUMIVANE_FIXTURE_DIR}" ${_cost})
endfunction()

# lumivane_keep_concurrency_sources(<list variable>)
# The thread-sanitizer build runs only the concurrency tests (those whose name holds
# "Concurrency", as scripts/run-tests.sh selects them), so its test programs are built
# from the files that declare such a test and from the helpers (files without tests);
# files whose tests it never runs are left out. A file's tests are read again whenever
# it changes.
function(lumivane_keep_concurrency_sources list_var)
  set(_kept)
  foreach(_source IN LISTS ${list_var})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_source})
    file(STRINGS ${_source} _tests REGEX "^TEST(_F|_P)?\\(")
    file(STRINGS ${_source} _concurrency REGEX "^TEST(_F|_P)?\\(.*Concurrency")
    if(NOT _tests OR _concurrency)
      list(APPEND _kept ${_source})
    endif()
  endforeach()
  set(${list_var} ${_kept} PARENT_SCOPE)
endfunction()
