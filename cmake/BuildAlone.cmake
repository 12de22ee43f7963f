# Configures and builds a folder on its own with Qt out of reach, so that a
# toolkit dependency creeping into it fails the build.
file(REMOVE_RECURSE "${BIN}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SRC}" -B "${BIN}" -G Ninja
            -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON
            -DCMAKE_CXX_FLAGS=-Werror\ -Wall\ -Wextra
    RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configure failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BIN}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "build failed")
endif()
# Nothing it compiled may have read a Qt header.
file(GLOB_RECURSE deps "${BIN}/*.d")
execute_process(COMMAND ninja -C "${BIN}" -t deps OUTPUT_VARIABLE deplist)
string(FIND "${deplist}" "qt6" qt_at)
if(NOT qt_at EQUAL -1)
    message(FATAL_ERROR "the build read Qt headers")
endif()
