# The layering check: every #include "..." of the product folders points
# down, never up a layer. Run as a script:
#   cmake -DSOURCE_DIR=<tree> -DCORE=<PELLORIN_CORE> [-DEXCEPTIONS=<list>]
#         -P check_layers.cmake
# CORE is the core's libraries from the top down, as programs link them
# (pellorin_ini_commands ... pellorin_foundation); their folders give the
# order of the layers, so that the includes keep the order of the links.
# EXCEPTIONS: "file>include" pairs that may break the rules for now; one
# that no longer occurs fails too, so that its line is deleted.
# Tests (*_test.cpp, *_test.c) belong to no layer: beside the code they
# test, they may include the test support and whatever runs the code as a
# host does.

cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR OR NOT CORE)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DCORE=... -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# The layers from the bottom: the public header, the platform seam (its
# win32/ and posix/ implementations with it), the core and the library.
set(layers include platform)
set(core_bottom_up ${CORE})
list(REVERSE core_bottom_up)
foreach(target IN LISTS core_bottom_up)
  string(REGEX REPLACE "^pellorin_" "" folder "${target}")
  string(REPLACE "_" "/" folder "${folder}")
  list(APPEND layers ${folder})
endforeach()
list(APPEND layers library)

# Each layer may include itself and the layers below it.
set(below "")
foreach(layer IN LISTS layers)
  set(allowed_${layer} ${below} ${layer})
  list(APPEND below ${layer})
endforeach()
# The format reads from a byte source passed in and gets its stop check
# from outside: it sees nothing of the execution below it.
list(REMOVE_ITEM allowed_ini/format execution)
# The programs above: client/ is the host's side of the protocol, beside
# the core (the library never includes it); host/ is built on it.
set(allowed_client include platform foundation client)
set(allowed_host ${allowed_client} host)
set(folders ${layers} client host)

# The folder of a path relative to SOURCE_DIR: the longest folder of ours
# that begins it, or nothing.
function(folder_of path out)
  set(found "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${found}" found_length)
    if(path MATCHES "^${folder}/" AND length GREATER found_length)
      set(found ${folder})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(faults "")
set(used_exceptions "")
set(include_count 0)
set(file_count 0)
# Every source under the top folders of ours, so that a file beside the
# rooms (ini/x.cpp) cannot slip past.
set(tops "")
foreach(folder IN LISTS folders)
  string(REGEX REPLACE "/.*" "" top "${folder}")
  list(APPEND tops ${top})
endforeach()
list(REMOVE_DUPLICATES tops)
foreach(top IN LISTS tops)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.hpp
    ${SOURCE_DIR}/${top}/*.c ${SOURCE_DIR}/${top}/*.cpp
    ${SOURCE_DIR}/${top}/*.in)
  foreach(source IN LISTS sources)
    if(source MATCHES "_test\\.(c|cpp)$")
      continue()
    endif()
    folder_of("${source}" layer)
    if(NOT layer)
      list(APPEND faults "${source} lies in no layer")
      continue()
    endif()
    math(EXPR file_count "${file_count} + 1")
    file(STRINGS ${SOURCE_DIR}/${source} lines
      REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(source_dir ${source} DIRECTORY)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1"
        included "${line}")
      math(EXPR include_count "${include_count} + 1")
      # "pellorin.h" is the public header, made from include/; a name
      # without a folder of ours must stand beside the file.
      if(included STREQUAL "pellorin.h")
        set(target include)
      else()
        folder_of("${included}" target)
        if(NOT target AND EXISTS ${SOURCE_DIR}/${source_dir}/${included})
          set(target ${layer})
        endif()
      endif()
      if(NOT target)
        list(APPEND faults "${source}: #include \"${included}\" names no folder of ours")
      elseif(NOT target IN_LIST allowed_${layer})
        if("${source}>${included}" IN_LIST EXCEPTIONS)
          list(APPEND used_exceptions "${source}>${included}")
        else()
          list(APPEND faults "${source}: #include \"${included}\": ${layer}/ may not include ${target}/")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(exception IN LISTS EXCEPTIONS)
  if(NOT exception IN_LIST used_exceptions)
    list(APPEND faults "the exception \"${exception}\" is no longer needed: delete its line")
  endif()
endforeach()

list(LENGTH faults fault_count)
if(fault_count GREATER 0)
  string(REPLACE ";" "\n  " shown "${faults}")
  message(FATAL_ERROR "layering: ${fault_count} faults:\n  ${shown}\n"
    "layers from the bottom: ${layers}; client/ and host/ above, beside the core")
endif()
message(STATUS "the layers hold: ${include_count} includes in ${file_count} files (${layers}; client, host)")
