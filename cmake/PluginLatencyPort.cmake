# The framework's LV2 plug-in always publishes a latency output port. Velloria has no latency, and a
# missing latency port means none to every LV2 host, but a host may look at each output control port
# every period: jalv asks its RDF model whether the port reports latency, once a period, which cost
# about as much as the rest of the idle plug-in. So the LV2 plug-in is compiled from a copy of the
# framework's wrapper (cmake/FrameworkSourceCopies.cmake) that leaves the port out of the plug-in's
# description and numbers it after the published ports, where no host connects it. The free-wheeling
# and enabled ports, which hosts find by their designation, move down one index to close the gap.
function(velloria_leave_out_lv2_latency_port)
    velloria_copy_framework_source(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp client
        REPLACE "enum class PortKind { seqInput, seqOutput, latencyOutput, freeWheelingInput, enabledInput };"
                "enum class PortKind { seqInput, seqOutput, freeWheelingInput, enabledInput, latencyOutput };"
                [==[              "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
              "\t\tlv2:designation lv2:latency ;\n"
              "\t\tlv2:symbol \"latency\" ;\n"
              "\t\tlv2:name \"Latency\" ;\n"
              "\t\tlv2:index " << indices.getPortIndexFor (PortKind::latencyOutput) << " ;\n"
              "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
              "\t\tunits:unit units:frame ;\n"
              "\t] , [\n"
]==]
                "")
    velloria_compile_framework_copy(juce_audio_plugin_client_LV2 juce_audio_plugin_client_LV2.cpp "${client}")
endfunction()
