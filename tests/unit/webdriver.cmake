add_executable(unit_webdriver
    ${CMAKE_CURRENT_LIST_DIR}/webdriver_errors_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webdriver_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webdriver_protocol_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webdriver_wait_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webdriver_http_test.cpp)
target_link_libraries(unit_webdriver PRIVATE webdriver httplib::httplib GTest::gtest GTest::gtest_main)
gtest_discover_tests(unit_webdriver TEST_PREFIX "webdriver." PROPERTIES LABELS unit TIMEOUT 60)
