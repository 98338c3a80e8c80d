# A user who installs the LV2 bundle in two folders a host searches (the package's in /usr/lib/lv2,
# an older copy left in ~/.lv2) may get a host that takes the plug-in from one copy of the library
# and its editor from the other. Each copy carries a framework of its own (message thread,
# singletons), and the framework's editor entry point takes the instance the host hands it for one
# of its own: the other copy's editor is then built and painted across the two frameworks. So the
# LV2 plug-in's two exported entry points are ours (app/plugin-client/LV2EntryPoints.cpp), in front
# of the framework's, which the build's copy of its wrapper (cmake/FrameworkSourceCopies.cmake)
# renames and no longer exports. Called before the wrapper's copy is written.
function(velloria_put_own_lv2_entry_points_in_front)
    velloria_change_framework_source(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
        REPLACE "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)"
                "const LV2_Descriptor* frameworkPluginDescriptor (uint32_t index)"
                "LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)"
                "const LV2UI_Descriptor* frameworkUiDescriptor (uint32_t index)")

    set(sources
        ${PROJECT_SOURCE_DIR}/app/plugin-client/LV2EntryPoints.cpp
        ${PROJECT_SOURCE_DIR}/app/plugin-client/OtherPluginCopies.cpp
        ${PROJECT_SOURCE_DIR}/app/plugin-client/OtherCopyNotice.cpp)
    target_sources(Velloria_LV2 PRIVATE ${sources})
    set_source_files_properties(${sources} TARGET_DIRECTORY Velloria_LV2
        PROPERTIES COMPILE_OPTIONS "${VELLORIA_WARNING_FLAGS}")
endfunction()
