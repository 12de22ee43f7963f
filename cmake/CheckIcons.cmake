# Draws the icons afresh into OUT and compares them with the committed ones.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${OUT}" RESULT_VARIABLE drawn)
if(NOT drawn EQUAL 0)
    message(FATAL_ERROR "the icon script failed")
endif()
foreach(icon MAINICON.png fendral.svg)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${ICONS}/${icon}" "${OUT}/${icon}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(FATAL_ERROR "${icon} is not what scripts/make-icons.py draws: run it and commit")
    endif()
endforeach()
