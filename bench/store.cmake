# The record at a year's size: recording, the year's CSV from it beside the in-memory writer,
# its size beside the CSV files'; store_memory.sh adds ewaybill-store's peak memory.
add_executable(bench_store ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
target_link_libraries(bench_store PRIVATE store_files Qt6::Core)
