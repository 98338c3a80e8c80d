# The LV2 and VST3 plug-ins run a message thread of our own in place of the framework's (the header
# in app/plugin-client says why). That header has the framework's name and path, and its folder goes
# first on the two plug-ins' include path. The LV2 wrapper includes the header by that path; the VST3
# wrapper by one relative to itself, which no include path can override, so it is compiled from a
# copy that names its headers by their module paths (cmake/FrameworkSourceCopies.cmake). The
# framework's own header is checked first: a framework update that changes it stops the configure
# step, so ours is looked at again rather than silently replacing a thread that changed.
set(VELLORIA_FRAMEWORK_MESSAGE_THREAD_SHA256
    d2f8ea0e9addee01da395adbdfc8a53a6489db3d456ee13735b1807a8c210874)

function(velloria_use_own_plugin_message_thread)
    set(framework_header "${VELLORIA_FRAMEWORK_MODULES}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h")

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
    velloria_copy_framework_source(juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp wrapper
        REPLACE "#include \"../utility/juce_LinuxMessageThread.h\""
                "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>"
                "#include \"juce_events/native/juce_linux_EventLoopInternal.h\""
                "// juce_linux_EventLoopInternal.h comes with juce_LinuxMessageThread.h")
    velloria_compile_framework_copy(juce_audio_plugin_client_VST3 juce_audio_plugin_client_VST3.cpp "${wrapper}")
endfunction()
