# Adds Velloria to a small parent project with add_subdirectory, configures it and compiles one
# source of the shared code library and one of the tests: paths taken from the parent's source
# directory instead of Velloria's own would fail here.
# Arguments: VELLORIA_SOURCE_DIR, WORK_DIR (emptied first), GENERATOR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/parent")
file(WRITE "${WORK_DIR}/parent/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.22)
project(VelloriaParent LANGUAGES C CXX)
add_subdirectory(\"${VELLORIA_SOURCE_DIR}\" velloria)
")

execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/parent" -B "${WORK_DIR}/build" -G "${GENERATOR}"
        -DCMAKE_BUILD_TYPE=Release
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring the parent project failed:\n${output}")
endif()

foreach(object
        velloria/app/CMakeFiles/Velloria.dir/PluginFactory.cpp.o
        velloria/tests/CMakeFiles/velloria_test_support.dir/support/SignalMeasure.cpp.o)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}/build" --target "${object}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Compiling ${object} inside the parent project failed:\n${output}")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
