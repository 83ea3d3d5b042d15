# Reading a large export: time and peak memory of read, tokenize, clean and split, beside
# libxml2's HTML SAX parser on the same file when libxml2 is installed.
add_library(bench_sample_export_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/sample_export.cpp)
add_executable(bench_sample_export ${CMAKE_CURRENT_LIST_DIR}/sample_export_main.cpp)
target_link_libraries(bench_sample_export PRIVATE bench_sample_export_lib)

add_executable(bench_table_reader ${CMAKE_CURRENT_LIST_DIR}/table_reader_bench.cpp)
target_link_libraries(bench_table_reader PRIVATE harvest_core bench_sample_export_lib)

find_package(LibXml2 QUIET)
if(LibXml2_FOUND)
    add_library(bench_libxml2_cells STATIC ${CMAKE_CURRENT_LIST_DIR}/libxml2_cells.cpp)
    target_link_libraries(bench_libxml2_cells PUBLIC LibXml2::LibXml2)
    target_link_libraries(bench_table_reader PRIVATE bench_libxml2_cells)
    target_compile_definitions(bench_table_reader PRIVATE HAVE_LIBXML2)
    # The whole-process yardstick for ewaybill-export2csv.
    add_executable(bench_libxml2_export ${CMAKE_CURRENT_LIST_DIR}/libxml2_export_main.cpp)
    target_link_libraries(bench_libxml2_export PRIVATE bench_libxml2_cells)
else()
    message(STATUS "libxml2 not found: benchmarks run without the libxml2 yardstick")
endif()
