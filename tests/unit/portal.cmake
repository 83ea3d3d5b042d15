# Portal addresses, the unreachable-browser rule and the port probe; no browser.
# The two portal sources are compiled in, so the test does not pull the whole flow.
add_executable(unit_portal
    ${CMAKE_CURRENT_LIST_DIR}/portal_addresses_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_port_probe_test.cpp
    ${CMAKE_SOURCE_DIR}/src/portal/portal_addresses.cpp
    ${CMAKE_SOURCE_DIR}/src/portal/unreachable_browser.cpp)
target_link_libraries(unit_portal PRIVATE platform GTest::gtest GTest::gtest_main)
gtest_discover_tests(unit_portal PROPERTIES LABELS unit TIMEOUT 60)
