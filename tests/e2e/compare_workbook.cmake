# The checker that the whole-program harvest tests run on each workbook beside its CSV file:
# it passes a matching pair and catches every planted difference.
add_test(NAME compare_workbook_catches_differences
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/harvest/compare_workbook_test.py
        $<TARGET_FILE:ewaybill-export2csv> ${CMAKE_SOURCE_DIR}/tests/data/exports/typed_columns.xls
        ${CMAKE_CURRENT_BINARY_DIR}/compare_workbook)
set_tests_properties(compare_workbook_catches_differences PROPERTIES LABELS e2e)
