# vemorin_library(<target> SOURCES ... [DEPS ...]): a static core library of one subsystem.
# Headers are included by their path below src/ ("engine/MagicEngine.h").
function(vemorin_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vemorin_test(<name> SOURCES ... [LIBS ...]): a GoogleTest program in the executable folder,
# so that it finds lib_magic64.so and the staged database the way the programs do.
function(vemorin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE VEMORIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  add_dependencies(${name} vemorin_stage)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${VEMORIN_BIN_DIR} DISCOVERY_TIMEOUT 60)
endfunction()
