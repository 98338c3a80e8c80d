# Our own sources get the framework's recommended warnings (and -Werror); the framework's module
# sources, compiled into the same library, keep their own flags.
get_target_property(VELLORIA_WARNING_FLAGS juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
option(VELLORIA_WERROR "Treat warnings in our own code as errors" ON)
if(VELLORIA_WERROR)
    list(APPEND VELLORIA_WARNING_FLAGS -Werror)
endif()

# Adds our sources to the shared code library (the target Velloria, made in app/).
function(velloria_add_sources)
    target_sources(Velloria PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY Velloria
        PROPERTIES COMPILE_OPTIONS "${VELLORIA_WARNING_FLAGS}")
endfunction()

# Lets an executable (tests, benchmarks, tools) compile against and link the shared code library
# without compiling the framework a second time.
function(velloria_link_shared_code target)
    target_include_directories(${target} PRIVATE
        ${PROJECT_SOURCE_DIR}
        $<TARGET_PROPERTY:Velloria,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Velloria,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE ${VELLORIA_WARNING_FLAGS})
    target_link_libraries(${target} PRIVATE Velloria)
endfunction()
