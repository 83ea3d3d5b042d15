# A whole run against the portal simulator, timed: `cmake --build . --target bench_harvest_run`.
# Meant for a Release build, where the tests (and their window tool) may be left out.
find_package(X11)
if(TARGET portal-sim AND TARGET ewaybill AND X11_FOUND)
    if(TARGET e2e_window_tool)
        set(_bench_window_tool e2e_window_tool)
    else()
        set(_bench_window_tool bench_window_tool)
        add_executable(bench_window_tool ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_window_tool.cpp)
        target_link_libraries(bench_window_tool PRIVATE X11::X11)
    endif()
    add_custom_target(bench_harvest_run
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/harvest_run.sh $<TARGET_FILE:ewaybill>
                $<TARGET_FILE:portal-sim> $<TARGET_FILE:${_bench_window_tool}> 60
        DEPENDS ewaybill portal-sim ${_bench_window_tool}
        USES_TERMINAL
        VERBATIM)
    # Seconds per date chunk, waiting for the page and with FIXED_PAUSES=true, side by side.
    add_custom_target(bench_chunk_pace
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/chunk_pace.sh $<TARGET_FILE:ewaybill>
                $<TARGET_FILE:portal-sim> $<TARGET_FILE:${_bench_window_tool}>
        DEPENDS ewaybill portal-sim ${_bench_window_tool}
        USES_TERMINAL
        VERBATIM)
endif()
