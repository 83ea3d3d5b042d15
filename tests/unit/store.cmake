# The record of fetched chunks, against SQLite files in temporary folders and against a
# PostgreSQL server that tests/with_postgresql.sh starts for the cases named "Postgresql".
add_executable(unit_store
    ${CMAKE_CURRENT_SOURCE_DIR}/store_changes_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_encoding_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_file_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_location_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_lock_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_migration_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_range_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_record_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_server_test.cpp)
target_link_libraries(unit_store PRIVATE store GTest::gtest_main)
gtest_discover_tests(unit_store TEST_FILTER "-*Postgresql*" PROPERTIES LABELS unit)
add_test(NAME store_postgresql
    COMMAND ${CMAKE_SOURCE_DIR}/tests/with_postgresql.sh $<TARGET_FILE:unit_store>
            --gtest_filter=*Postgresql*)
set_tests_properties(store_postgresql PROPERTIES LABELS unit TIMEOUT 300)
