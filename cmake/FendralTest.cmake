# The tests' own CMake: one function for a C++ test program and its ctest
# entry, and the import path of the Python harness in testing/.
#
#   fendral_add_test(<name> SOURCES <file>...
#                    [LIBRARIES <target>...] [LABELS <label>...] [TIMEOUT <s>]
#                    [PROGRAM] [ENVIRONMENT <VAR=value>...] [ARGS <arg>...])
#
# builds the executable <name> from SOURCES, links LIBRARIES, and adds the
# test <name> that runs it with ARGS. PROGRAM: the test starts the built
# program itself, which it finds through FENDRAL_PROGRAM, and the program is
# built first. ENVIRONMENT, LABELS and TIMEOUT become the test's properties.
#
# Python scripts that import the harness get FENDRAL_PYTHONPATH through the
# environment: the ENVIRONMENT property for a ctest entry, `cmake -E env` for
# a custom target or a configure-time call.
include_guard(GLOBAL)

set(FENDRAL_PYTHONPATH "${CMAKE_CURRENT_LIST_DIR}/../testing")
cmake_path(NORMAL_PATH FENDRAL_PYTHONPATH)

function(fendral_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 test "PROGRAM" "TIMEOUT"
                          "SOURCES;LIBRARIES;LABELS;ENVIRONMENT;ARGS")
    if(NOT test_SOURCES)
        message(FATAL_ERROR "fendral_add_test(${name}): no SOURCES")
    endif()
    if(test_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "fendral_add_test(${name}): unknown ${test_UNPARSED_ARGUMENTS}")
    endif()
    add_executable(${name} ${test_SOURCES})
    target_link_libraries(${name} PRIVATE ${test_LIBRARIES})
    if(test_PROGRAM)
        target_compile_definitions(${name} PRIVATE FENDRAL_PROGRAM="$<TARGET_FILE:fendral>")
        add_dependencies(${name} fendral)
    endif()
    add_test(NAME ${name} COMMAND ${name} ${test_ARGS})
    fendral_test_properties(${name} LABELS ${test_LABELS} TIMEOUT ${test_TIMEOUT}
                            ENVIRONMENT ${test_ENVIRONMENT})
endfunction()

# The properties fendral_add_test sets, for a further ctest entry of a test
# program already built (e.g. the same program with other arguments).
function(fendral_test_properties name)
    cmake_parse_arguments(PARSE_ARGV 1 test "" "TIMEOUT" "LABELS;ENVIRONMENT")
    if(test_LABELS)
        set_property(TEST ${name} PROPERTY LABELS ${test_LABELS})
    endif()
    if(test_TIMEOUT)
        set_property(TEST ${name} PROPERTY TIMEOUT ${test_TIMEOUT})
    endif()
    if(test_ENVIRONMENT)
        set_property(TEST ${name} PROPERTY ENVIRONMENT ${test_ENVIRONMENT})
    endif()
endfunction()
