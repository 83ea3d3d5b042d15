# The harvest core: dates, families, progress, merging, CSV bytes, the export reader, cell
# typing and the workbook file.
add_executable(unit_harvest
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_cell_typing_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_changes_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_columns_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_dates_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_file_modes_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_output_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_reader_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_reuse_rule_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_run_summary_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_html5lib_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_table_rows_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_temporary_files_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/harvest_workbook_test.cpp)
target_link_libraries(unit_harvest PRIVATE harvest_core nlohmann_json::nlohmann_json GTest::gtest_main)
target_compile_definitions(unit_harvest PRIVATE HARVEST_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
gtest_discover_tests(unit_harvest PROPERTIES LABELS unit)
