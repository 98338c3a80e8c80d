# A VST3 host hands a plug-in MIDI controllers only as parameter changes, so the framework's VST3
# plug-in publishes a parameter for every controller on every MIDI channel: 16 x 130 = 2,080 of
# them, which each instance holds and each host holds again for each instance (about 3.5 MB an
# instance between the two, more than the rest of an instance but its sound). The instrument acts on
# five controllers: the sustain, sostenuto and soft pedals (64, 66, 67), all sound off (120) and all
# notes off (123). So the VST3 plug-in's copy of the framework's wrapper (cmake/FrameworkSourceCopies.cmake)
# publishes parameters for those five alone, at the ids the framework gives them, and maps every
# other controller of every channel to one more parameter, which nothing reads: a host still gets an
# answer for every controller, as the framework gives it (some hosts stop asking at the first
# controller they are refused). Called before the wrapper's copy is written.
function(velloria_publish_only_the_vst3_midi_controllers_acted_on)
    velloria_change_framework_source(juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
        SHA256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9
        REPLACE "    void initialiseMidiControllerMappings()"
                "    static bool isMidiControllerActedOn (int controller)
    {
        return controller == 64 || controller == 66 || controller == 67 || controller == 120 || controller == 123;
    }

    Vst::ParamID getUnusedMidiControllersParamID() const noexcept
    {
        return static_cast<Vst::ParamID> (numElementsInArray (parameterToMidiController)) + parameterToMidiControllerOffset;
    }

    void initialiseMidiControllerMappings()"
                "midiControllerToParameter[c][i] = static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset;"
                "midiControllerToParameter[c][i] = isMidiControllerActedOn (i) ? static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset
                                                                               : getUnusedMidiControllersParamID();"
                "parameters.addParameter (new Vst::Parameter (toString (\"MIDI CC \" + String (c) + \"|\" + String (i)),"
                "if (isMidiControllerActedOn (i)) parameters.addParameter (new Vst::Parameter (toString (\"MIDI CC \" + String (c) + \"|\" + String (i)),"
                "            initialiseMidiControllerMappings();"
                "            initialiseMidiControllerMappings();
            parameters.addParameter (new Vst::Parameter (toString (String (\"MIDI CC unused\")), getUnusedMidiControllersParamID(),
                                                         nullptr, 0, 0, 0, Vst::kRootUnitId));")
endfunction()
