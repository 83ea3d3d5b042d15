add_executable(browser_webdriver ${CMAKE_CURRENT_LIST_DIR}/webdriver_test.cpp)
target_link_libraries(browser_webdriver PRIVATE webdriver httplib::httplib GTest::gtest)
# Each test is its own process with its own HOME and headless Chromium; no display needed.
gtest_discover_tests(browser_webdriver TEST_PREFIX "webdriver."
    PROPERTIES LABELS browser TIMEOUT 180
    DISCOVERY_TIMEOUT 30)
