# Reading a books register: amounts, dates, column headers, CSV and xlsx files, GST returns
# in JSON, and the limits a workbook is read within.
add_executable(unit_books
    ${CMAKE_CURRENT_SOURCE_DIR}/books_columns_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/books_register_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/books_returns_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/books_values_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/books_workbook_limits_test.cpp)
# The test workbooks are made in the tests themselves: libxlsxwriter writes them, libzip makes
# the malformed ones.
target_link_libraries(unit_books PRIVATE books PkgConfig::XLSXWRITER PkgConfig::BOOKS_LIBZIP
                      GTest::gtest_main)
gtest_discover_tests(unit_books PROPERTIES LABELS unit)
