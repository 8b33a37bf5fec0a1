# Helpers shared by every folder.

include(GoogleTest)

if(WIN32)
  set(PELLORIN_WINDOWS ON)
  set(PELLORIN_PLATFORM_DIR win32)
  # What a test script puts before a built program: Wine, in the build
  # folder's own prefix.
  set(PELLORIN_PROGRAM_RUNNER ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
    --prefix=${CMAKE_BINARY_DIR}/wineprefix)
  enable_language(RC)
  # Every program and DLL of ours needs only system DLLs: libgcc, libstdc++
  # and winpthread are linked in. (-static-libgcc -static-libstdc++ alone
  # still import libwinpthread-1.dll, which the posix threads model pulls in.)
  add_link_options(-static)
  # The same bytes from every checkout: no time stamp in the PE header, and
  # the source and build folders named relatively in debug information, so
  # that no absolute build path ships either. (Only debug information: tests
  # find their data through __FILE__, and the product has no __FILE__; the
  # package's tests would see one.) The source folder may also reach the
  # compiler relative to the build folder (ccache's base_dir rewrites paths
  # so), which maps the same way.
  file(RELATIVE_PATH pellorin_source_from_build ${CMAKE_BINARY_DIR}
    ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "/+$" "" pellorin_source_from_build
    "${pellorin_source_from_build}")
  add_link_options(-Wl,--no-insert-timestamp)
  add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=
    -fdebug-prefix-map=${pellorin_source_from_build}/=
    -fdebug-prefix-map=${CMAKE_BINARY_DIR}/=build/)
else()
  set(PELLORIN_WINDOWS OFF)
  set(PELLORIN_PLATFORM_DIR posix)
  set(PELLORIN_PROGRAM_RUNNER "")
  # GNU unique symbols make a shared library impossible to unload: dlclose
  # would then neither run the detach nor unmap the code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-gnu-unique)
  endif()
endif()

# The product's warnings, errors in every build (mingw g++, native g++ and
# the fuzz preset's clang): the one place they are named. Every target whose
# code ships (the layers, the seam, the DLL, the client and pellorin-host)
# takes them.
set(PELLORIN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
# g++'s -Wconversion leaves the changes of signedness out (to
# -Wsign-conversion); clang's takes them in. Both compilers check the same.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND PELLORIN_WARNINGS -Wno-sign-conversion)
endif()
# (Not for a version resource's compiler.)
function(pellorin_warnings target)
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:C,CXX>:${PELLORIN_WARNINGS}>")
endfunction()

# Code that goes into our shared libraries keeps its symbols to itself.
function(pellorin_hidden target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# GoogleTest: Debian's package natively, built from its sources for mingw.
macro(pellorin_setup_gtest)
  if(PELLORIN_WINDOWS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(PELLORIN_GTEST gtest gmock)
    set(PELLORIN_GTEST_MAIN gtest_main)
  else()
    find_package(GTest REQUIRED)
    set(PELLORIN_GTEST GTest::gtest GTest::gmock)
    set(PELLORIN_GTEST_MAIN GTest::gtest_main)
  endif()
endmacro()

# The core layers from the top down, in the order a program or DLL links
# them: each static library before the ones it uses. The seam comes last,
# in its product or its test build, as the program chooses.
set(PELLORIN_CORE pellorin_ini_commands pellorin_ini_rewrite
  pellorin_ini_format pellorin_execution pellorin_plugin
  pellorin_foundation)

# A layer of the core: a static library of the named layers below it. It
# does not link the seam itself, so that a program can take either build.
function(pellorin_layer target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC pellorin_api ${ARGN})
  pellorin_hidden(${target})
  pellorin_warnings(${target})
endfunction()

# One test executable of a folder's *_test.cpp files, run by ctest:
#   pellorin_unit_tests(name SOURCES a_test.cpp ... LIBS lib ...)
# It is built with PELLORIN_TESTING and links the test build of the seam.
function(pellorin_unit_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;SERIAL_SUITES")
  add_executable(${name} ${arg_SOURCES})
  target_compile_definitions(${name} PRIVATE PELLORIN_TESTING)
  target_link_libraries(${name} PRIVATE ${arg_LIBS} pellorin_platform_testing
    ${PELLORIN_GTEST} ${PELLORIN_GTEST_MAIN})
  pellorin_register_tests(${name} SERIAL_SUITES ${arg_SERIAL_SUITES})
endfunction()

# Registers the cases of a GoogleTest executable with ctest. Each case is a
# ctest test of its own, named <executable>.<Suite>.<Case>, so that the
# summary counts cases and one crash fails only its case. The list is read
# when ctest starts (under Wine for the windows target), not at build time.
# The cases of SERIAL_SUITES run alone: they use what every test shares (a
# host without a trace window of its own sends its lines to any window on
# the desktop, so it runs while no other test is listening).
function(pellorin_register_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SERIAL_SUITES")
  set(serial "")
  foreach(suite IN LISTS arg_SERIAL_SUITES)
    list(APPEND serial "${suite}.*")
  endforeach()
  list(JOIN serial ":" serial)
  set(rest "*")
  if(serial)
    set(rest "-${serial}")
    gtest_discover_tests(${name}
      TEST_PREFIX "${name}."
      TEST_FILTER "${serial}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 300
      PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_FILTER "${rest}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES TIMEOUT 300)
endfunction()

# The DLL that a host loads carries no debug sections: Wine reads a DLL's
# whole image at every load, and the product's debug information is six
# times the size of its code. They go to <dll>.debug beside the DLL, which
# debuggers find through its debug link. (Windows maps an image lazily and
# would not read them; the split costs it nothing.)
function(pellorin_separate_debug_info target)
  if(PELLORIN_WINDOWS AND CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      # objcopy writes the time into the PE header, unless told another.
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
        ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
        $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
        ${CMAKE_OBJCOPY} --strip-debug
        --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
        $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endif()
endfunction()

# A shared library of ours: exports from a .def file and static runtime
# libraries on Windows; only the exports visible natively. Output goes to
# the top of the build folder.
function(pellorin_shared_library target def)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  pellorin_hidden(${target})
  if(PELLORIN_WINDOWS)
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_sources(${target} PRIVATE ${def})
    # The .def names the stdcall functions undecorated (OnLoad for
    # _OnLoad@4): the stdcall fixup resolves them, --kill-at drops the @N.
    # (The runtime libraries are linked statically for every target.)
    target_link_options(${target} PRIVATE
      -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  else()
    # --no-undefined: a missing definition fails the link, as it does for
    # a DLL, instead of the load.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  endif()
endfunction()

# A version resource for a Windows program or DLL (nothing natively): type is
# VFT_APP or VFT_DLL.
function(pellorin_version_resource target file type description)
  if(NOT PELLORIN_WINDOWS)
    return()
  endif()
  set(PELLORIN_RC_FILE ${file})
  set(PELLORIN_RC_TYPE ${type})
  set(PELLORIN_RC_DESCRIPTION ${description})
  if(PELLORIN_PRERELEASE)
    set(PELLORIN_RC_FLAGS VS_FF_PRERELEASE)
  else()
    set(PELLORIN_RC_FLAGS 0)
  endif()
  get_filename_component(PELLORIN_RC_NAME ${file} NAME_WE)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()

# Natively the exports are the only symbols a DLL of ours shows: the public
# header marks them so (on Windows the .def file names them).
function(pellorin_export_definitions target)
  if(NOT PELLORIN_WINDOWS)
    target_compile_definitions(${target} PRIVATE
      "PELLORIN_EXPORT=__attribute__((visibility(\"default\")))")
  endif()
endfunction()

# A plug-in DLL: the process entry point, the given sources (one of them
# defines PluginCommands, the DLL's command table) and the layers, in the
# PRODUCT or the TESTING build of the library and the seam.
function(pellorin_plugin_dll target def build)
  add_library(${target} SHARED
    ${PROJECT_SOURCE_DIR}/library/dll_entry_${PELLORIN_PLATFORM_DIR}.cpp ${ARGN})
  if(build STREQUAL "TESTING")
    target_link_libraries(${target} PRIVATE pellorin_library_testing
      ${PELLORIN_CORE} pellorin_platform_testing)
  else()
    target_link_libraries(${target} PRIVATE pellorin_library ${PELLORIN_CORE}
      pellorin_platform)
  endif()
  pellorin_export_definitions(${target})
  pellorin_shared_library(${target} ${def})
  pellorin_warnings(${target})
endfunction()
