# Run settings and the log: no window, no browser.
add_executable(unit_app
    app_account_folder_test.cpp
    app_record_settings_test.cpp
    app_run_file_test.cpp
    app_run_record_test.cpp
    app_settings_test.cpp
    app_logging_test.cpp
)
target_link_libraries(unit_app PRIVATE app_core GTest::gtest_main)
gtest_discover_tests(unit_app PROPERTIES LABELS unit)

# The application object in-process, on Qt's off-screen platform.
add_executable(widget_app app_widget_test.cpp fontconfig_leak.cpp)
target_link_libraries(widget_app PRIVATE flow GTest::gtest)
gtest_discover_tests(widget_app
    PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)
