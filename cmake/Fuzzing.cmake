# FENDRAL_FUZZ=ON: builds the fuzz targets with clang's libFuzzer. Everything
# in the build is compiled with coverage feedback, AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the code under test is instrumented as
# well as the fuzz targets themselves. Any sanitizer report is fatal.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FENDRAL_FUZZ needs clang (libFuzzer); "
                        "configure with -DCMAKE_CXX_COMPILER=clang++ or the preset 'fuzz'")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
