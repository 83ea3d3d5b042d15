# Reading a books register: amounts, dates, column headers, CSV and xlsx files.
add_executable(unit_books
    ${CMAKE_CURRENT_SOURCE_DIR}/books_values_test.cpp)
target_link_libraries(unit_books PRIVATE books GTest::gtest_main)
gtest_discover_tests(unit_books PROPERTIES LABELS unit)
