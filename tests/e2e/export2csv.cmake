# ewaybill-export2csv on saved exports: the merged CSV bytes, failing inputs and no rows.
set(_exports ${CMAKE_SOURCE_DIR}/tests/data/exports)
add_test(NAME export2csv_merges_exports
    COMMAND ${CMAKE_COMMAND}
        -DTOOL=$<TARGET_FILE:ewaybill-export2csv>
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/export2csv_merge
        -DEXPECTED=${_exports}/merged.csv
        "-DINPUTS=${_exports}/header_only.xls;${_exports}/chunk1.xls;${_exports}/empty.xls;${_exports}/chunk2.xls"
        -DEXPECT_STATUS=0
        -P ${CMAKE_CURRENT_SOURCE_DIR}/export2csv/check.cmake)
add_test(NAME export2csv_refuses_missing_file
    COMMAND ${CMAKE_COMMAND}
        -DTOOL=$<TARGET_FILE:ewaybill-export2csv>
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/export2csv_missing
        "-DINPUTS=${_exports}/chunk1.xls;${_exports}/no_such_export.xls"
        -DEXPECT_STATUS=1
        -DEXPECT_ERROR=no_such_export.xls
        -P ${CMAKE_CURRENT_SOURCE_DIR}/export2csv/check.cmake)
# A failing input after rows were already written out leaves an older OUT.csv as it was.
add_test(NAME export2csv_keeps_old_file_when_an_input_fails
    COMMAND ${CMAKE_COMMAND}
        -DTOOL=$<TARGET_FILE:ewaybill-export2csv>
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/export2csv_keep_old
        "-DINPUTS=${_exports}/chunk1.xls;${_exports}"
        -DBIG_ROWS=60000
        -DOLD_CONTENT=old
        -DEXPECT_STATUS=1
        -DEXPECT_ERROR=exports
        -P ${CMAKE_CURRENT_SOURCE_DIR}/export2csv/check.cmake)
# A signal while it writes leaves no temporary file and the old OUT.
add_test(NAME export2csv_signal_leaves_no_temporary_file
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/export2csv/interrupted.sh
        $<TARGET_FILE:ewaybill-export2csv> ${CMAKE_CURRENT_BINARY_DIR}/export2csv_signal)
# Exports with a header row or nothing at all write nothing and succeed.
add_test(NAME export2csv_writes_nothing_without_data_rows
    COMMAND ${CMAKE_COMMAND}
        -DTOOL=$<TARGET_FILE:ewaybill-export2csv>
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/export2csv_no_rows
        "-DINPUTS=${_exports}/header_only.xls;${_exports}/empty.xls;${_exports}/no_closed_rows.xls"
        -DOLD_CONTENT=old
        -DEXPECT_STATUS=0
        -DEXPECT_ERROR=no data rows
        -P ${CMAKE_CURRENT_SOURCE_DIR}/export2csv/check.cmake)
set_tests_properties(export2csv_merges_exports export2csv_refuses_missing_file
    export2csv_keeps_old_file_when_an_input_fails export2csv_writes_nothing_without_data_rows
    export2csv_signal_leaves_no_temporary_file PROPERTIES LABELS e2e)

# The .xlsx form, read back with Debian's openpyxl: types, values, formats, a cell over Excel's
# limit, a missing folder.
add_test(NAME export2csv_writes_workbook
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/export2csv/check_workbook.py
        $<TARGET_FILE:ewaybill-export2csv> ${_exports} ${CMAKE_CURRENT_BINARY_DIR}/export2csv_workbook)
set_tests_properties(export2csv_writes_workbook PROPERTIES LABELS e2e)
