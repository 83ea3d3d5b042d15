add_executable(bench_webdriver ${CMAKE_CURRENT_LIST_DIR}/webdriver_bench.cpp)
target_link_libraries(bench_webdriver PRIVATE webdriver CURL::libcurl benchmark::benchmark)
