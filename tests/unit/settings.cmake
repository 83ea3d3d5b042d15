# Run settings and the log: no window, no browser.
add_executable(unit_settings
    settings_account_folder_test.cpp
    settings_record_settings_test.cpp
    settings_run_file_test.cpp
    settings_run_line_test.cpp
    settings_readers_test.cpp
    settings_logging_test.cpp
)
target_link_libraries(unit_settings PRIVATE settings GTest::gtest_main)
gtest_discover_tests(unit_settings PROPERTIES LABELS unit)
