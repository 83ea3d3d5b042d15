# Page primitives against headless Chromium and pages served on loopback.
add_executable(browser_portal
    ${CMAKE_CURRENT_LIST_DIR}/portal_browser_env.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_click_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_fill_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_page_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_press_test.cpp)
target_compile_definitions(browser_portal PRIVATE
    PORTAL_PAGES_DIR="${CMAKE_SOURCE_DIR}/tests/data/pages")
target_link_libraries(browser_portal PRIVATE portal httplib::httplib GTest::gtest)
# One process, one Chromium for the whole suite.
add_test(NAME browser_portal COMMAND browser_portal)
set_tests_properties(browser_portal PROPERTIES LABELS browser TIMEOUT 300)
