# A whole run against the portal simulator, timed: `cmake --build . --target bench_harvest_run`.
if(TARGET portal-sim AND TARGET ewaybill AND TARGET e2e_close_window)
    add_custom_target(bench_harvest_run
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/harvest_run.sh $<TARGET_FILE:ewaybill>
                $<TARGET_FILE:portal-sim> $<TARGET_FILE:e2e_close_window> 60
        DEPENDS ewaybill portal-sim e2e_close_window
        USES_TERMINAL
        VERBATIM)
endif()
