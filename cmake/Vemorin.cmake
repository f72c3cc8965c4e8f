# The layers of src/, lowest first, from the one list that scripts/check-layers.py reads too.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/layers.txt VEMORIN_LAYERS REGEX "^[a-z][a-z0-9_]*$")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/layers.txt)

# vemorin_library(<target> SOURCES ... [DEPS ...]): a static core library of one subsystem.
# Headers are included by their path below src/ ("engine/MagicEngine.h").
function(vemorin_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vemorin_test(<name> SOURCES ... [LIBS ...] [LABELS ...]): a GoogleTest program in the executable
# folder, so that it finds lib_magic64.so and the staged database the way the programs do, with the
# shared test support (tests/common). Tests are listed by name alone, without the printed
# parameter, and every table names its cases, so that names stay the same from run to run.
function(vemorin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_common GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_dependencies(${name} vemorin_stage)
  if(ARG_LABELS)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${VEMORIN_BIN_DIR} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${VEMORIN_BIN_DIR} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  endif()
endfunction()

# vemorin_core(<subsystem> [DIRS ...] [DEPS ...]): the subsystem's core library `<subsystem>_core`,
# made of every .cpp of its folder and of the subfolders named in DIRS.
function(vemorin_core subsystem)
  cmake_parse_arguments(ARG "" "" "DEPS;DIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${ARG_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  vemorin_library(${subsystem}_core SOURCES ${sources} DEPS ${ARG_DEPS})
  target_compile_options(${subsystem}_core PRIVATE -Wconversion -Wno-sign-conversion)
endfunction()

# vemorin_subsystem_tests(<subsystem> [LIBS ...]): one test program per subsystem made of every
# *Test.cpp of the folder (and its subfolders named in DIRS).
function(vemorin_subsystem_tests subsystem)
  cmake_parse_arguments(ARG "" "" "LIBS;DIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.cpp)
  foreach(dir ${ARG_DIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  vemorin_test(${subsystem}_tests SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()

# vemorin_ui(<subsystem> [DEPS ...] [EXCLUDE ...]): the subsystem's widgets `<subsystem>_ui`, a
# static library of every .cpp of the calling ui/ folder (but the files named in EXCLUDE), run
# through Qt's meta-object compiler and linking Qt Widgets and the given cores.
function(vemorin_ui subsystem)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${subsystem}_ui STATIC ${sources})
  set_target_properties(${subsystem}_ui PROPERTIES AUTOMOC ON)
  target_include_directories(${subsystem}_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${subsystem}_ui PUBLIC Qt6::Widgets ${ARG_DEPS})
endfunction()
