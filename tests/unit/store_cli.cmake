# ewaybill-store's commands, in-process, against record files in temporary folders.
add_executable(unit_store_cli ${CMAKE_CURRENT_SOURCE_DIR}/store_cli_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_cli_location_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_cli_signal_test.cpp)
target_link_libraries(unit_store_cli PRIVATE store_files GTest::gtest_main)
gtest_discover_tests(unit_store_cli PROPERTIES LABELS unit)
# The program's record and both commands on a password server, the password from a keyring of the test's own.
add_executable(unit_store_cli_keyring ${CMAKE_CURRENT_SOURCE_DIR}/store_cli_keyring_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/record_use_server_test.cpp)
target_link_libraries(unit_store_cli_keyring PRIVATE reconcile_files flow GTest::gtest)
add_test(NAME store_cli_keyring_postgresql
    COMMAND ${CMAKE_SOURCE_DIR}/tests/with_secret_service.sh
            ${CMAKE_SOURCE_DIR}/tests/with_postgresql.sh $<TARGET_FILE:unit_store_cli_keyring>)
set_tests_properties(store_cli_keyring_postgresql PROPERTIES LABELS unit TIMEOUT 120)
