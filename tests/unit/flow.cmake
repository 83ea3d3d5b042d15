# The flow's decisions, run in-process through the real flow methods: a scripted browser
# and portal behind the browser interface, a pauser that records instead of sleeping.
add_library(flow_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/flow_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_scripted_browser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_scripted_portal.cpp)
target_link_libraries(flow_test_support PUBLIC flow GTest::gtest)
# The tables name only the fields a case sets; the rest keep their defaults on purpose.
target_compile_options(flow_test_support PUBLIC -Wno-missing-field-initializers)

add_executable(flow_tests
    ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fontconfig_leak.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_startup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_accounts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_captcha_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_otp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_harvest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_dialog_walk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_page_wait_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_retry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_diagnosis_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_unreachable_portal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_leftovers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_record_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_books_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_session_end_test.cpp)
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(flow_tests PRIVATE flow_test_support Qt6::Test)
# Every table runs twice: waiting for the page, and with the fixed pauses. Listing the tests
# of this large sanitized binary may take longer than the usual 5 s on a busy machine.
gtest_discover_tests(flow_tests TEST_PREFIX "flow." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)
gtest_discover_tests(flow_tests TEST_PREFIX "flow_fixed_pauses." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FLOW_TEST_WAITS=fixed" TIMEOUT 60)

# Each part of the flow on its own, without the application object: its decisions, with fakes
# for what it is given.
add_executable(flow_parts
    ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fontconfig_leak.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flow_lock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_accounts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_books_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_harvest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_login_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_record_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parts_window_test.cpp)
target_link_libraries(flow_parts PRIVATE flow_test_support Qt6::Test)
gtest_discover_tests(flow_parts TEST_PREFIX "parts." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)
