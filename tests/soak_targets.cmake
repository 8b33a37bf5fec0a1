# The soak program: long, so not a ctest test; fuzz/soak.sh builds and runs
# it (under Wine for the windows preset).
add_executable(soak_dispatch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/soak_dispatch.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/library_loader.cpp)
target_link_libraries(soak_dispatch PRIVATE pellorin_client pellorin_test_window)
add_dependencies(soak_dispatch pellorin)
target_compile_definitions(soak_dispatch PRIVATE
  PELLORIN_LIBRARY="$<TARGET_FILE_NAME:pellorin>")
if(PELLORIN_WINDOWS)
  target_link_libraries(soak_dispatch PRIVATE psapi)
else()
  target_link_libraries(soak_dispatch PRIVATE ${CMAKE_DL_LIBS})
endif()
