# Test programs: how test files are compiled, grouped into programs and
# registered with CTest.
#
# Most of a test file's compile time went to parsing the test framework and
# the product headers and to compiling their inline code, again for every
# file. So test files of one folder compile together, up to
# ZORVA_TEST_UNIT_FILES to a unit (names local to a test file must be unique
# among the files of its folder), and test code takes -Og with line tables
# only; the code under test keeps the build's own flags (-O2 in the default
# build).
set(ZORVA_TEST_UNIT_FILES 8 CACHE STRING "Test files of one folder compiled together in one unit")
set(ZORVA_TEST_FLAGS -Og -g1)

# zorva_test_compile(TARGET): the warnings and flags of test code.
function(zorva_test_compile target)
  # Tests derive from system interfaces (test allocators), which carry no RTTI.
  # A test file compiled inside a unit is an included file to the compiler,
  # which then warns of every fixture kept in an unnamed namespace.
  target_compile_options(${target} PRIVATE ${ZORVA_WARNINGS} ${ZORVA_TEST_FLAGS}
                         $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti -Wno-subobject-linkage>)
  # UBSan checks the code under test; on test code it doubled the compile
  # time of the sanitizer build. AddressSanitizer stays on both.
  if(ZORVA_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# zorva_test_units(TARGET FILE...): groups the files of TARGET into units by
# folder, in sorted order, ZORVA_TEST_UNIT_FILES to a unit.
function(zorva_test_units target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(src ${ARGN})
    get_filename_component(folder "${src}" DIRECTORY)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${folder}")
    string(MAKE_C_IDENTIFIER "${rel}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR unit "${count_${key}} / ${ZORVA_TEST_UNIT_FILES}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${key}_${unit}")
  endforeach()
endfunction()

# zorva_test_helpers(NAME FILE... [INCLUDES dir...] [LINKS lib...]): helper
# files that several test programs link, compiled once; a program links NAME.
# zorva_test_dir leaves these files out of the programs whose folders hold them.
function(zorva_test_helpers name)
  cmake_parse_arguments(ARG "" "" "INCLUDES;LINKS" ${ARGN})
  add_library(${name} OBJECT ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} zorva_test_support GTest::gtest)
  zorva_see_internal(${name} ${ARG_LINKS})
  zorva_test_compile(${name})
  zorva_test_units(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY ZORVA_SHARED_TEST_FILES ${ARG_UNPARSED_ARGUMENTS})
endfunction()

# zorva_test_program(NAME FILES LINKS INCLUDES LABELS): one GoogleTest
# program; each of its tests registered with CTest.
function(zorva_test_program name files links includes labels)
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE ${links} zorva_test_support zorva_test_main GTest::gtest)
  target_include_directories(${name} PRIVATE ${includes})
  zorva_see_internal(${name} ${links})
  zorva_test_compile(${name})
  zorva_test_units(${name} ${files})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${name};${labels}"
                       WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
endfunction()

# zorva_test_dir(NAME DIR LINKS lib...): the test programs of every .cpp
# under DIR, subfolders included except those mirroring another library's
# folder and those with a CMakeLists.txt of their own (another test program
# or a fixture program):
#   - files not named *Test.cpp are the programs' helpers, compiled once
#     (NAME_helpers);
#   - *ThreadsTest.cpp files, which hold the suites named *Threads, make the
#     program NAME with "_tests" turned into "_threads_tests"
#     (zorva_base_threads_tests): the only programs the ThreadSanitizer
#     build makes (ZORVA_THREAD_TESTS_ONLY);
#   - the other *Test.cpp files make NAME.
# The programs also see the internal/ headers of the libraries they link,
# and every folder under DIR holding a header.
function(zorva_test_dir name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;LABELS" ${ARGN})
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${dir}")
  zorva_nested_libraries("${CMAKE_SOURCE_DIR}/${rel}" nested_src)
  set(nested "")
  foreach(n ${nested_src})
    file(RELATIVE_PATH nrel "${CMAKE_SOURCE_DIR}" "${n}")
    list(APPEND nested "${CMAKE_SOURCE_DIR}/tests/${nrel}")
  endforeach()
  zorva_nested_libraries("${dir}" own_programs)
  list(APPEND nested ${own_programs})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  zorva_drop_inside(srcs ${nested})
  get_property(shared GLOBAL PROPERTY ZORVA_SHARED_TEST_FILES)
  if(shared)
    list(REMOVE_ITEM srcs ${shared})
  endif()

  file(GLOB_RECURSE headers "${dir}/*.h")
  zorva_drop_inside(headers ${nested})
  set(includes "")
  foreach(h ${headers})
    get_filename_component(d "${h}" DIRECTORY)
    list(APPEND includes "${d}")
  endforeach()
  list(REMOVE_DUPLICATES includes)

  set(helpers ${srcs})
  list(FILTER helpers EXCLUDE REGEX "Test\\.cpp$")
  set(threads ${srcs})
  list(FILTER threads INCLUDE REGEX "ThreadsTest\\.cpp$")
  set(tests ${srcs})
  list(FILTER tests INCLUDE REGEX "Test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "ThreadsTest\\.cpp$")
  if(ZORVA_THREAD_TESTS_ONLY)
    set(tests "")
  endif()

  set(links ${ARG_LINKS})
  if(helpers AND (tests OR threads))
    add_library(${name}_helpers OBJECT ${helpers})
    target_include_directories(${name}_helpers PUBLIC ${includes})
    target_link_libraries(${name}_helpers PUBLIC ${ARG_LINKS} zorva_test_support GTest::gtest)
    zorva_see_internal(${name}_helpers ${ARG_LINKS})
    zorva_test_compile(${name}_helpers)
    zorva_test_units(${name}_helpers ${helpers})
    list(APPEND links ${name}_helpers)
  endif()
  if(tests)
    zorva_test_program(${name} "${tests}" "${links}" "${includes}" "${ARG_LABELS}")
  endif()
  if(threads)
    string(REGEX REPLACE "_tests$" "_threads_tests" threads_name "${name}")
    zorva_test_program(${threads_name} "${threads}" "${links}" "${includes}" "${ARG_LABELS}")
    set_property(GLOBAL APPEND PROPERTY ZORVA_THREAD_TEST_PROGRAMS ${threads_name})
  endif()
endfunction()
