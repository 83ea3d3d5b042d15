# 200,000 e-way bills against a register of 200,000 documents: reading the register, matching
# and the workbook.
add_executable(bench_reconcile ${CMAKE_CURRENT_LIST_DIR}/reconcile_bench.cpp)
target_link_libraries(bench_reconcile PRIVATE reconcile books)
