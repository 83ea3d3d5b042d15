# The application object in-process, on Qt's off-screen platform.
add_executable(widget_app app_widget_test.cpp fontconfig_leak.cpp)
target_link_libraries(widget_app PRIVATE flow GTest::gtest)
gtest_discover_tests(widget_app
    PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)
