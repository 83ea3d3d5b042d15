# Browser start-up of the real program under Xvfb: attaching to a Chromium the test
# starts on 127.0.0.1:9222 (and a signal while attached), a wrong driver path, the off-screen
# window, a bad address, a portal that cannot be reached.
if(TARGET portal-sim AND TARGET ewaybill AND TARGET e2e_window_tool)
    foreach(case_name attach_logged_in attach_not_logged_in signal_leaves_the_attached_browser
                      wrong_driver_path headless_offscreen invalid_home_url portal_unreachable)
        add_test(NAME e2e_startup_${case_name}
            COMMAND ${WITH_XVFB} bash ${CMAKE_CURRENT_SOURCE_DIR}/startup_test.sh
                    $<TARGET_FILE:ewaybill> $<TARGET_FILE:portal-sim>
                    $<TARGET_FILE:e2e_window_tool>
                    ${case_name})
        set_tests_properties(e2e_startup_${case_name} PROPERTIES LABELS e2e TIMEOUT 300
            PROCESSORS 1)
    endforeach()
    # These open 127.0.0.1:9222, which every other program running would attach to, so each
    # runs alone; every other test picks its ports from the kernel and runs beside the rest.
    set_tests_properties(e2e_startup_attach_logged_in e2e_startup_attach_not_logged_in
        e2e_startup_signal_leaves_the_attached_browser PROPERTIES RUN_SERIAL TRUE)
endif()
