# The record of fetched chunks, against SQLite files in temporary folders.
add_executable(unit_store
    ${CMAKE_CURRENT_SOURCE_DIR}/store_changes_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_encoding_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_file_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_record_test.cpp)
target_link_libraries(unit_store PRIVATE store GTest::gtest_main)
gtest_discover_tests(unit_store PROPERTIES LABELS unit)
