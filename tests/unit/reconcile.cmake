# Matching e-way bills with the books: normalisation, buckets and flags, the workbook and CSV,
# the BOOKS_* settings and the bills by others to review.
add_executable(unit_reconcile
    ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_files_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_matching_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_normalise_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_range_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_review_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/reconcile_settings_test.cpp)
pkg_check_modules(RECONCILE_LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(unit_reconcile PRIVATE reconcile PkgConfig::RECONCILE_LIBZIP GTest::gtest_main)
gtest_discover_tests(unit_reconcile PROPERTIES LABELS unit)
