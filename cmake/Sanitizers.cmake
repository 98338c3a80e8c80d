# VELLORIA_SANITIZE=address,undefined or thread builds every target (framework included) with those
# sanitizers. With clang and ASan, code is also instrumented for coverage, so the libFuzzer target
# lives in the same tree and the framework is compiled once for the tests and the fuzzer.
set(VELLORIA_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread (empty: none)")

if(VELLORIA_SANITIZE)
    set(sanitizers ${VELLORIA_SANITIZE})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND VELLORIA_SANITIZE MATCHES "address")
        string(APPEND sanitizers ",fuzzer-no-link")
        set(VELLORIA_FUZZING ON)
    endif()

    # The checks stay recoverable so that the listed harmless findings can be suppressed; the
    # runtime options (halt_on_error=1, scripts/sanitizers.sh) stop at the first one not listed.
    add_compile_options(-fsanitize=${sanitizers} -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=${VELLORIA_SANITIZE})
endif()
