# The password store against a Secret Service of the test's own, and without any.
add_executable(unit_keyring keyring_store_test.cpp)
target_link_libraries(unit_keyring PRIVATE keyring GTest::gtest)
add_test(NAME keyring_with_secret_service
    COMMAND ${CMAKE_SOURCE_DIR}/tests/with_secret_service.sh $<TARGET_FILE:unit_keyring>
            --gtest_filter=SecretService.*)
add_test(NAME keyring_without_secret_service
    COMMAND unit_keyring --gtest_filter=NoSecretService.*)
set_tests_properties(keyring_with_secret_service keyring_without_secret_service
    PROPERTIES LABELS unit TIMEOUT 60)
set_tests_properties(keyring_without_secret_service
    PROPERTIES ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere/bus")
