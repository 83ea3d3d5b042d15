# The harvest flow's decisions, tested without a browser or a window.
add_executable(unit_harvest_flow
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_flow_alert_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_flow_download_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_flow_ending_test.cpp)
target_link_libraries(unit_harvest_flow PRIVATE harvest GTest::gtest_main)
gtest_discover_tests(unit_harvest_flow PROPERTIES LABELS unit)
