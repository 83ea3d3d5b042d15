# Reading a large export: time and peak memory of read, tokenize, clean and split.
add_executable(bench_table_reader ${CMAKE_CURRENT_SOURCE_DIR}/table_reader_bench.cpp)
target_link_libraries(bench_table_reader PRIVATE harvest_core)
