# Portal addresses, the unreachable-browser rule, the port probe and the files of saved
# pages; no browser.
add_executable(unit_portal
    ${CMAKE_CURRENT_LIST_DIR}/portal_addresses_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_diagnosis_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_net_error_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/portal_port_probe_test.cpp)
target_link_libraries(unit_portal PRIVATE portal GTest::gtest GTest::gtest_main)
gtest_discover_tests(unit_portal PROPERTIES LABELS unit TIMEOUT 60)
