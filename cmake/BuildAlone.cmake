# Configures and builds a folder on its own, with warnings as errors. Unless
# WITH_QT is set, Qt is out of reach, so that a toolkit dependency creeping
# into it fails the build; with it, the folder is a project the main tree
# does not build (the benchmark), built so that it cannot rot unseen.
file(REMOVE_RECURSE "${BIN}")
set(flags "-DCMAKE_CXX_FLAGS=-Werror -Wall -Wextra")
if(NOT WITH_QT)
    list(APPEND flags -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON)
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SRC}" -B "${BIN}" -G Ninja ${flags}
    RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configure failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BIN}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "build failed")
endif()
if(WITH_QT)
    return()
endif()
# Nothing it compiled may have read a Qt header.
execute_process(COMMAND ninja -C "${BIN}" -t deps OUTPUT_VARIABLE deplist)
string(FIND "${deplist}" "qt6" qt_at)
if(NOT qt_at EQUAL -1)
    message(FATAL_ERROR "the build read Qt headers")
endif()
