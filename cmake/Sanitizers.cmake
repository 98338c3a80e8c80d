# VELLORIA_SANITIZE=address,undefined or thread builds every target (framework included) with those
# sanitizers; any finding stops the program. With clang, code is also instrumented for coverage, so
# the libFuzzer targets (address sanitizer only) can live in the same tree and the framework is compiled once for both.
set(VELLORIA_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread (empty: none)")

if(VELLORIA_SANITIZE)
    set(sanitizers ${VELLORIA_SANITIZE})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND VELLORIA_SANITIZE MATCHES "address")
        string(APPEND sanitizers ",fuzzer-no-link")
        set(VELLORIA_FUZZING ON)
    endif()

    add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer
        -gline-tables-only)
    add_link_options(-fsanitize=${VELLORIA_SANITIZE})
endif()
