# Runs TOOL OUT.csv INPUTS... in a fresh WORK folder and checks its status, its error text
# and, when EXPECTED is given, the bytes of OUT.csv.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} ${WORK}/out.csv ${INPUTS}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL EXPECT_STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_STATUS}: ${errors}")
endif()
if(DEFINED EXPECT_ERROR AND NOT errors MATCHES "${EXPECT_ERROR}")
    message(FATAL_ERROR "error text does not name ${EXPECT_ERROR}: ${errors}")
endif()
if(DEFINED EXPECTED)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out.csv ${EXPECTED}
        RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "out.csv differs from ${EXPECTED}")
    endif()
elseif(EXISTS ${WORK}/out.csv)
    message(FATAL_ERROR "out.csv was written although the run failed")
endif()
