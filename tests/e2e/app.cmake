# The real program under Xvfb: run-file failures and the window's close request.
find_package(X11 REQUIRED)
add_executable(e2e_window_tool e2e_window_tool.cpp)
target_link_libraries(e2e_window_tool PRIVATE X11::X11)

foreach(case_name missing_run_file blank_run_file invalid_dates)
    add_test(NAME e2e_app_${case_name}
        COMMAND ${WITH_XVFB} bash ${CMAKE_CURRENT_SOURCE_DIR}/app_shell_test.sh
                $<TARGET_FILE:ewaybill> $<TARGET_FILE:e2e_window_tool> ${case_name})
    set_tests_properties(e2e_app_${case_name} PROPERTIES LABELS e2e TIMEOUT 120)
endforeach()
