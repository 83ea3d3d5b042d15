# Reading a 100,000-row books register, CSV and two xlsx: peak memory against the size on disk.
add_executable(bench_books_register ${CMAKE_CURRENT_SOURCE_DIR}/books_register_memory.cpp)
target_link_libraries(bench_books_register PRIVATE books PkgConfig::XLSXWRITER)
