# Compiles one call of request_calls.cpp and judges the result.
#   cmake -DCOMPILER=... -DFLAGS=... -DCALL=n [-DREFUSED=regex] -P expect_build.cmake
# Without REFUSED the call must build; with it, the compile must fail with a
# message that matches REFUSED, so that a failure for another reason (a typo,
# a missing header) does not pass.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only -DCALL=${CALL} ${CMAKE_CURRENT_LIST_DIR}/request_calls.cpp
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT DEFINED REFUSED)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "call ${CALL} should build:\n${out}")
    endif()
elseif(status EQUAL 0)
    message(FATAL_ERROR "call ${CALL} built; it should be refused with \"${REFUSED}\"")
elseif(NOT out MATCHES "${REFUSED}")
    message(FATAL_ERROR "call ${CALL} was refused, but not with \"${REFUSED}\":\n${out}")
endif()
