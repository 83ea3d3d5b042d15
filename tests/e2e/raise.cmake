# The progress window comes above the launched browser at each panel, under Xvfb.
if(TARGET portal-sim AND TARGET ewaybill AND TARGET e2e_window_tool)
    add_test(NAME e2e_raise_panels_over_browser
        COMMAND ${WITH_XVFB} bash ${CMAKE_CURRENT_SOURCE_DIR}/raise_test.sh
                $<TARGET_FILE:ewaybill> $<TARGET_FILE:portal-sim> $<TARGET_FILE:e2e_window_tool>)
    set_tests_properties(e2e_raise_panels_over_browser PROPERTIES LABELS e2e TIMEOUT 300 PROCESSORS 1)
endif()
