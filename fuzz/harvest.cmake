# libFuzzer targets for the export reader (tokenizer, table reader, file reading, CSV output of
# what it read) and for the CSV writer's round trip, with the sources of the harvest's libraries
# built again under the fuzzer's instrumentation.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "fuzz_export_reader and fuzz_csv_round_trip need clang; skipped")
    return()
endif()
set(_harvest_core_sources)
foreach(_library harvest_table harvest_reader harvest_output harvest_core)
    get_target_property(_sources ${_library} SOURCES)
    get_target_property(_dir ${_library} SOURCE_DIR)
    list(TRANSFORM _sources PREPEND ${_dir}/)
    list(APPEND _harvest_core_sources ${_sources})
endforeach()
# Built once for both targets: the sources are most of the fuzz build's time.
add_library(fuzz_harvest_sources OBJECT ${_harvest_core_sources})
target_compile_options(fuzz_harvest_sources PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_libraries(fuzz_harvest_sources PUBLIC platform Threads::Threads PkgConfig::XLSXWRITER)
foreach(_target export_reader csv_round_trip)
    add_executable(fuzz_${_target} ${CMAKE_CURRENT_SOURCE_DIR}/${_target}_fuzz.cpp)
    target_compile_options(fuzz_${_target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${_target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${_target} PRIVATE fuzz_harvest_sources)
endforeach()
