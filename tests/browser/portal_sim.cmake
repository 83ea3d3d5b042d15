# Real Chromium (headless) walks the portal simulator through the program's own client,
# XPath tables and primitives: login, menus, Go and the export download.
add_executable(browser_portal_sim_walk ${CMAKE_CURRENT_LIST_DIR}/portal_sim_walk_test.cpp)
target_link_libraries(browser_portal_sim_walk PRIVATE portal login harvest httplib::httplib
    GTest::gtest)
add_test(NAME browser_portal_sim_walk
    COMMAND browser_portal_sim_walk $<TARGET_FILE:portal-sim>)
set_tests_properties(browser_portal_sim_walk PROPERTIES LABELS browser TIMEOUT 300)
