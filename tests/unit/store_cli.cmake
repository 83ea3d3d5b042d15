# ewaybill-store's commands, in-process, against record files in temporary folders.
add_executable(unit_store_cli ${CMAKE_CURRENT_SOURCE_DIR}/store_cli_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_cli_location_test.cpp)
target_link_libraries(unit_store_cli PRIVATE store_files GTest::gtest_main)
gtest_discover_tests(unit_store_cli PROPERTIES LABELS unit)
