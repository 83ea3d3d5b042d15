# The login dialogue of the real program under Xvfb against the portal simulator,
# with xdotool typing what the simulator's control endpoint reveals.
if(TARGET portal-sim AND TARGET ewaybill AND TARGET e2e_window_tool)
    foreach(case_name wrong_captcha_refresh_otp_mandatory_2fa rejected_otp_restart_sms_2fa)
        add_test(NAME e2e_login_${case_name}
            COMMAND ${WITH_XVFB} bash ${CMAKE_CURRENT_SOURCE_DIR}/login_test.sh
                    $<TARGET_FILE:ewaybill> $<TARGET_FILE:portal-sim>
                    $<TARGET_FILE:e2e_window_tool> ${case_name})
        # A browser each, and the portal's fixed pauses: minutes, not seconds.
        set_tests_properties(e2e_login_${case_name} PROPERTIES LABELS e2e TIMEOUT 600 PROCESSORS 1)
    endforeach()
endif()
