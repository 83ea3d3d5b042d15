# The checker that the whole-program reconciliation test runs on the workbook: it passes one
# laid out as the program writes it and catches every planted fault.
add_test(NAME check_reconciliation_catches_faults
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/harvest/check_reconciliation_test.py
        ${CMAKE_CURRENT_BINARY_DIR}/check_reconciliation)
set_tests_properties(check_reconciliation_catches_faults PROPERTIES LABELS e2e)
