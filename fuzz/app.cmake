# libFuzzer target for the run-file parser, the config.env reader and the UTF-8 check,
# with their sources built again under the fuzzer's instrumentation.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "fuzz_app_settings needs clang; skipped")
    return()
endif()
add_executable(fuzz_app_settings ${CMAKE_CURRENT_SOURCE_DIR}/app_settings_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/src/settings/run_line.cpp
    ${CMAKE_SOURCE_DIR}/src/settings/config_env.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/environment.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/text_trim.cpp)
target_compile_options(fuzz_app_settings PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_app_settings PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_app_settings PRIVATE spdlog::spdlog Threads::Threads)
