# The e-way bill side read from report headers, and ewaybill-reconcile in-process against
# record files and registers in temporary folders.
add_executable(unit_reconcile_cli ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_command_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_report_bills_test.cpp)
target_link_libraries(unit_reconcile_cli PRIVATE reconcile_files GTest::gtest_main)
gtest_discover_tests(unit_reconcile_cli PROPERTIES LABELS unit)
