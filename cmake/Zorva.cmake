# Shared compile settings and helpers for the project's libraries and tests.

set(ZORVA_WARNINGS -Wall -Wextra -Wshadow -Wformat=2 -Wno-unused-parameter -Wno-char-subscripts -Werror)

# Crash reports walk stacks by frame pointers.
add_compile_options(-fno-omit-frame-pointer)

if(ZORVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ZORVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Folders under DIR that hold a CMakeLists.txt of their own are other
# libraries (zorva/ZClasses/Async inside zorva/ZClasses): sets OUT to them.
function(zorva_nested_libraries dir out)
  file(GLOB_RECURSE lists "${dir}/*/CMakeLists.txt")
  set(nested "")
  foreach(f ${lists})
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND nested "${d}")
  endforeach()
  set(${out} "${nested}" PARENT_SCOPE)
endfunction()

# Drops from the list named LISTVAR every path inside one of the folders EXCLUDED.
function(zorva_drop_inside listvar)
  set(kept "")
  foreach(p ${${listvar}})
    set(inside FALSE)
    foreach(x ${ARGN})
      string(FIND "${p}/" "${x}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND kept "${p}")
    endif()
  endforeach()
  set(${listvar} "${kept}" PARENT_SCOPE)
endfunction()

# zorva_library(NAME DIR [LINKS lib...]): a static library of every .cpp/.c/.S
# under DIR, its subfolders included, except folders that are libraries of
# their own. DIR and each subfolder are public include paths, except linux/
# folders (platform code, no headers for callers) and internal/ folders
# (private to the library; its tests see them too).
function(zorva_library name dir)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  zorva_nested_libraries("${dir}" nested)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c" "${dir}/*.S")
  zorva_drop_inside(srcs ${nested})
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dir}/*")
  set(public_dirs "${dir}")
  set(internal_dirs "")
  foreach(e ${entries})
    if(NOT IS_DIRECTORY "${e}")
      continue()
    endif()
    file(RELATIVE_PATH rel "${dir}" "${e}")
    if(rel MATCHES "(^|/)internal(/|$)")
      list(APPEND internal_dirs "${e}")
    elseif(NOT rel MATCHES "(^|/)linux(/|$)")
      list(APPEND public_dirs "${e}")
    endif()
  endforeach()
  zorva_drop_inside(public_dirs ${nested})
  zorva_drop_inside(internal_dirs ${nested})
  if(NOT srcs)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${public_dirs})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${public_dirs} PRIVATE ${internal_dirs})
  set_target_properties(${name} PROPERTIES ZORVA_INTERNAL_DIRS "${internal_dirs}")
  target_compile_options(${name} PRIVATE ${ZORVA_WARNINGS}
                         $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# zorva_see_internal(TARGET lib...): lets a test program include the
# internal/ headers of the libraries named.
function(zorva_see_internal target)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(internal ${lib} ZORVA_INTERNAL_DIRS)
        if(internal)
          target_include_directories(${target} PRIVATE ${internal})
        endif()
      endif()
    endif()
  endforeach()
endfunction()

if(ZORVA_FUZZ)
  # A UBSan report stops the target like an ASan one, so no run passes over it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every product library, for programs (benchmarks, fuzzers) that may use any of them.
set(ZORVA_ALL_LIBS ostrel_win ostrel_shell ostrel_core zorva_uiweb zorva_text zorva_image zorva_mail zorva_http_update zorva_http zorva_http_codec zorva_net zorva_async
    zorva_crypto zorva_crash zorva_base)
