# The captcha picture: no window, no browser.
add_executable(unit_login
    login_captcha_image_test.cpp
)
target_link_libraries(unit_login PRIVATE login GTest::gtest_main)
gtest_discover_tests(unit_login PROPERTIES LABELS unit TIMEOUT 60)

# The captcha and OTP panels in-process, on Qt's off-screen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(widget_login login_panel_test.cpp qt_test_main.cpp fontconfig_leak.cpp)
target_link_libraries(widget_login PRIVATE flow Qt6::Test GTest::gtest)
gtest_discover_tests(widget_login
    PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)

# The password panel on a window of its own, on Qt's off-screen platform.
add_executable(widget_password_panel login_password_panel_test.cpp qt_test_main.cpp
    fontconfig_leak.cpp)
target_link_libraries(widget_password_panel PRIVATE login Qt6::Test GTest::gtest)
gtest_discover_tests(widget_password_panel
    PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)
