# Helpers shared by every folder.

include(GoogleTest)

if(WIN32)
  set(PELLORIN_WINDOWS ON)
  add_compile_definitions(PELLORIN_API=__stdcall)
  # Every program and DLL of ours needs only system DLLs: libgcc, libstdc++
  # and winpthread are linked in. (-static-libgcc -static-libstdc++ alone
  # still import libwinpthread-1.dll, which the posix threads model pulls in.)
  add_link_options(-static)
else()
  set(PELLORIN_WINDOWS OFF)
  add_compile_definitions("PELLORIN_API=__attribute__((visibility(\"default\")))")
  # GNU unique symbols make a shared library impossible to unload: dlclose
  # would then neither run the detach nor unmap the code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-gnu-unique)
  endif()
endif()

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

# The non-test sources of a folder.
function(pellorin_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One test executable from the *_test.cpp files of a folder, run by ctest.
# Extra arguments are further libraries to link.
function(pellorin_unit_tests name dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${name} ${tests})
  target_link_libraries(${name} PRIVATE ${ARGN} ${PELLORIN_GTEST} ${PELLORIN_GTEST_MAIN})
  pellorin_register_tests(${name})
endfunction()

# Registers the cases of a GoogleTest executable with ctest. Each case is a
# ctest test of its own, named <executable>.<Suite>.<Case>, so that the
# summary counts cases and one crash fails only its case. The list is read
# when ctest starts (under Wine for the windows target), not at build time.
function(pellorin_register_tests name)
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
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
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
        $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-debug
        --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
        $<TARGET_FILE:${target}>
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
