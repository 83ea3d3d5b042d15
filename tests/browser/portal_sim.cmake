# Real Chromium (headless) walks the portal simulator: login, menus, Go and the export download.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME browser_portal_sim_walk
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/portal_sim_walk.py $<TARGET_FILE:portal-sim>)
set_tests_properties(browser_portal_sim_walk PROPERTIES LABELS browser TIMEOUT 300)
