# libFuzzer targets for the export reader (tokenizer, table reader, file reading, CSV output of
# what it read) and for the CSV writer's round trip, with the core's sources built again under
# the fuzzer's instrumentation.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "fuzz_export_reader and fuzz_csv_round_trip need clang; skipped")
    return()
endif()
get_target_property(_harvest_core_sources harvest_core SOURCES)
get_target_property(_harvest_core_dir harvest_core SOURCE_DIR)
list(TRANSFORM _harvest_core_sources PREPEND ${_harvest_core_dir}/)
foreach(_target export_reader csv_round_trip)
    add_executable(fuzz_${_target} ${CMAKE_CURRENT_SOURCE_DIR}/${_target}_fuzz.cpp
        ${_harvest_core_sources})
    target_compile_options(fuzz_${_target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${_target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${_target} PRIVATE platform Threads::Threads PkgConfig::XLSXWRITER)
endforeach()
