# Writing 200,000 rows x 12 cells as a workbook beside the CSV write: times and peak memory.
add_executable(bench_workbook ${CMAKE_CURRENT_SOURCE_DIR}/workbook_bench.cpp)
target_link_libraries(bench_workbook PRIVATE harvest_core)
