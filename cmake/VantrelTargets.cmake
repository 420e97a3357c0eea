# Project-wide helpers for targets, tests and benchmarks.

# vantrel_target_defaults(target): project warnings on our own code.
function(vantrel_target_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${VANTREL_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:${VANTREL_WARNINGS}>)
endfunction()

# vantrel_add_test(name SOURCES a.cc b.cc LIBS x y [LABELS l])
# A GoogleTest executable whose cases CTest lists one by one.
function(vantrel_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vantrel_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${T_LABELS}")
endfunction()

# vantrel_add_benchmark(name SOURCES a.cc LIBS x y)
# Benchmarks are built with the project but run by scripts/bench.sh, never by the tests.
function(vantrel_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  vantrel_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY VANTREL_BENCHMARKS ${name})
endfunction()
