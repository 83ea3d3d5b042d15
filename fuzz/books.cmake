# libFuzzer target for the books register reader (CSV, xlsx, a return's JSON), with the books
# library's sources built again under the fuzzer's instrumentation.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "fuzz_register_reader needs clang; skipped")
    return()
endif()
find_package(LibXml2 REQUIRED)
get_target_property(_books_sources books SOURCES)
get_target_property(_books_dir books SOURCE_DIR)
list(TRANSFORM _books_sources PREPEND ${_books_dir}/)
add_executable(fuzz_register_reader ${CMAKE_CURRENT_SOURCE_DIR}/register_reader_fuzz.cpp
    ${_books_sources})
target_compile_options(fuzz_register_reader PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_register_reader PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_register_reader PRIVATE platform PkgConfig::BOOKS_LIBZIP
                      LibXml2::LibXml2 nlohmann_json::nlohmann_json)
