# The OS-specific calls that need no browser and no window.
add_executable(unit_platform ${CMAKE_CURRENT_LIST_DIR}/platform_signals_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_text_test.cpp)
target_link_libraries(unit_platform PRIVATE platform GTest::gtest_main)
gtest_discover_tests(unit_platform PROPERTIES LABELS unit TIMEOUT 60)
