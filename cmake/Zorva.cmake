# Shared compile settings and helpers for the project's libraries and tests.

set(ZORVA_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "Shared test data folder")

set(ZORVA_WARNINGS -Wall -Wextra -Wshadow -Wformat=2 -Wno-unused-parameter -Wno-char-subscripts -Werror)

if(ZORVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZORVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# zorva_library(NAME DIR [LINKS lib...]): a static library of every .cpp/.c/.S
# directly in DIR (and DIR/linux), whose public include folder is DIR itself.
function(zorva_library name dir)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.c" "${dir}/*.S"
       "${dir}/linux/*.cpp" "${dir}/linux/*.c" "${dir}/linux/*.S")
  if(NOT srcs)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${dir}")
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${dir}")
  target_compile_options(${name} PRIVATE ${ZORVA_WARNINGS}
                         $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# zorva_test_dir(NAME DIR LINKS lib...): one GoogleTest program of every
# .cpp in DIR (tests and their local helpers), each test registered with CTest.
function(zorva_test_dir name dir)
  cmake_parse_arguments(ARG "" "" "LINKS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} zorva_test_support GTest::gtest GTest::gtest_main)
  # Tests derive from system interfaces (test allocators), which carry no RTTI.
  target_compile_options(${name} PRIVATE ${ZORVA_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${name};${ARG_LABELS}"
                       WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
endfunction()

if(ZORVA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every product library, for programs (benchmarks, fuzzers) that may use any of them.
set(ZORVA_ALL_LIBS ostrel_core zorva_crypto zorva_crash zorva_base)
