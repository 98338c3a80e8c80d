# The LV2 and VST3 plug-ins run a message thread of our own in place of the framework's (the header
# in app/plugin-client says why). That header has the framework's name and path, and its folder goes
# first on the two plug-ins' include path. The LV2 wrapper includes the header by that path; the VST3
# wrapper by one relative to itself, which no include path can override, so it is compiled from a
# copy that names its headers by their module paths. The framework's own header is checked first: a
# framework update that changes it stops the configure step, so ours is looked at again rather than
# silently replacing a thread that changed.
set(VELLORIA_FRAMEWORK_MESSAGE_THREAD_SHA256
    d2f8ea0e9addee01da395adbdfc8a53a6489db3d456ee13735b1807a8c210874)

function(velloria_use_own_plugin_message_thread)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${modules}/juce_audio_plugin_client")
    set(framework_header "${client}/utility/juce_LinuxMessageThread.h")

    file(SHA256 "${framework_header}" framework_hash)
    if(NOT framework_hash STREQUAL VELLORIA_FRAMEWORK_MESSAGE_THREAD_SHA256)
        message(FATAL_ERROR "The framework's ${framework_header} is not the one that "
            "app/plugin-client/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h replaces: "
            "bring ours up to date with it, then put its SHA-256 (${framework_hash}) in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}.")
    endif()

    foreach(format LV2 VST3)
        target_include_directories(Velloria_${format} BEFORE PRIVATE "${PROJECT_SOURCE_DIR}/app/plugin-client")
    endforeach()

    # Ours includes the event loop's internals, which have no include guard either, so the copy
    # does not include them a second time.
    file(READ "${client}/VST3/juce_VST3_Wrapper.cpp" wrapper)
    set(event_loop_include "#include \"juce_events/native/juce_linux_EventLoopInternal.h\"")
    string(FIND "${wrapper}" "${event_loop_include}" event_loop_included)
    string(REPLACE "${event_loop_include}" "// juce_linux_EventLoopInternal.h comes with juce_LinuxMessageThread.h"
        wrapper "${wrapper}")
    string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\"" "#include <juce_audio_plugin_client/utility/\\1>"
        wrapper "${wrapper}")
    if(event_loop_included EQUAL -1
       OR NOT wrapper MATCHES "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>"
       OR wrapper MATCHES "#include \"\\.\\./")
        message(FATAL_ERROR "The framework's VST3 wrapper (${client}/VST3/juce_VST3_Wrapper.cpp) no longer "
            "includes its headers as ${CMAKE_CURRENT_FUNCTION_LIST_FILE} expects.")
    endif()

    set(copy "${CMAKE_CURRENT_BINARY_DIR}/juce_VST3_Wrapper.cpp")
    # Written through a second file, so an unchanged copy keeps its time stamp and is not rebuilt.
    file(WRITE "${copy}.new" "${wrapper}")
    configure_file("${copy}.new" "${copy}" COPYONLY)

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^.*/juce_audio_plugin_client_VST3\\.cpp$" "${copy}" OUTPUT_VARIABLE replaced)
    if(replaced STREQUAL sources)
        message(FATAL_ERROR "The framework's VST3 plug-in target has no juce_audio_plugin_client_VST3.cpp to replace.")
    endif()
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${replaced}")
endfunction()
