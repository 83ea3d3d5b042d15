# libFuzzer target for the export reader (tokenizer and table reader), with the core's sources
# built again under the fuzzer's instrumentation.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "fuzz_export_reader needs clang; skipped")
    return()
endif()
get_target_property(_harvest_core_sources harvest_core SOURCES)
get_target_property(_harvest_core_dir harvest_core SOURCE_DIR)
list(TRANSFORM _harvest_core_sources PREPEND ${_harvest_core_dir}/)
add_executable(fuzz_export_reader ${CMAKE_CURRENT_SOURCE_DIR}/export_reader_fuzz.cpp
    ${_harvest_core_sources})
target_compile_options(fuzz_export_reader PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_export_reader PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_export_reader PRIVATE Threads::Threads)
