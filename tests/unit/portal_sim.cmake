add_executable(unit_portal_sim ${CMAKE_CURRENT_LIST_DIR}/portal_sim_test.cpp)
target_link_libraries(unit_portal_sim PRIVATE portal_sim_core GTest::gtest_main)
gtest_discover_tests(unit_portal_sim PROPERTIES LABELS unit)
