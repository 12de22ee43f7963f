# The real program's options, run with no display to reach: --help and
# --version answer and end with 0; an unknown argument gets one line naming it
# and the program goes on, to fail at the display with exit code 1.
#   cmake -DPROGRAM=<fendral> -DVERSION=<x.y.z> -P RunWithoutDisplay.cmake
foreach(variable DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE)
    unset(ENV{${variable}})
endforeach()

set(failures "")

# run(<name> <expected exit code> <stdout regex> <stderr regex> <argument>...)
function(run name code out err)
    execute_process(COMMAND "${PROGRAM}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE stdout
                    ERROR_VARIABLE stderr TIMEOUT 20)
    set(wrong "")
    if(NOT result STREQUAL code)
        string(APPEND wrong " exit code ${result}, not ${code};")
    endif()
    if(NOT stdout MATCHES "${out}")
        string(APPEND wrong " standard output does not match '${out}';")
    endif()
    if(NOT stderr MATCHES "${err}")
        string(APPEND wrong " standard error does not match '${err}';")
    endif()
    if(wrong)
        string(APPEND failures "${name}:${wrong}\n  stdout: ${stdout}\n  stderr: ${stderr}\n")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
endfunction()

string(REPLACE "." "\\." version "${VERSION}")
set(usage "^Usage: fendral \\[OPTION\\]\\.\\.\\.\n.*  -h, --help .*  --version .*  -iconic ")
run("--help" 0 "${usage}" "^$" --help)
run("-h" 0 "${usage}" "^$" -h)
run("--version" 0 "^fendral ${version}\n$" "^$" --version)
run("--version before --help" 0 "^fendral ${version}\n$" "^$" --version --help)
run("unknown, then help" 0 "${usage}" "^fendral: ignoring unknown argument '--colour'\n$"
    --colour --help)
# The run goes on past the unknown argument, as far as the display.
run("unknown" 1 "^$"
    "^fendral: ignoring unknown argument '--colour'\nfendral: cannot open the display[^\n]*\n$"
    --colour)
run("Qt's own, not read by Qt" 1 "^$"
    "^fendral: ignoring unknown argument '-platformpluginpath'\nfendral: ignoring unknown argument '/nowhere'\nfendral: cannot open the display[^\n]*\n$"
    -platformpluginpath /nowhere)

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
