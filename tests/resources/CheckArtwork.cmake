# Runs the artwork generator twice into fresh folders and compares every picture byte for byte
# with the other run and with the committed file.
set(pictures
    velloria_nopots_dark.png velloria_nopots_light.png fakeglas.png newPotSheet.png
    buttonUpOff.png buttonDownOff.png buttonUpOn.png buttonDownOn.png
    buttonUpOnFX.png buttonDownOnFX.png VELLORIA_LOGO_S.png VELLORIA_LOGO_L.png)

foreach(run first second)
    file(REMOVE_RECURSE ${WORK}/${run})
    execute_process(COMMAND /usr/bin/python3 ${GENERATOR} ${WORK}/${run} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the generator failed (${result})")
    endif()
endforeach()

set(failures "")
foreach(picture ${pictures})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first/${picture} ${WORK}/second/${picture}
        RESULT_VARIABLE differs)
    if(differs)
        string(APPEND failures "\n  ${picture}: two runs wrote different bytes")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first/${picture} ${COMMITTED}/${picture}
        RESULT_VARIABLE stale)
    if(stale)
        string(APPEND failures "\n  ${picture}: differs from the committed file; regenerate (resources/README.md)")
    endif()
endforeach()

file(GLOB written RELATIVE ${WORK}/first ${WORK}/first/*)
list(LENGTH written count)
if(NOT count EQUAL 12)
    string(APPEND failures "\n  the generator wrote ${count} files, not 12")
endif()

if(failures)
    message(FATAL_ERROR "artwork check failed:${failures}")
endif()
