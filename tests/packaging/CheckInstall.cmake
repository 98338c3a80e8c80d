# Installs the build tree into a fresh prefix, as `cmake --install` does for a user, and checks that
# the app, both plug-in bundles, the desktop entry and its icon, the AppStream metainfo and the
# manual page land where desktops and hosts look, with the copyright file and the changelog.
# Arguments: BUILD_DIR, PREFIX (emptied first), ICON_SOURCE (the picture the icon is made from).
file(REMOVE_RECURSE "${PREFIX}")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(failures "")

set(app "${PREFIX}/bin/Velloria")
set(lv2 "${PREFIX}/lib/lv2/Velloria.lv2")
set(vst3 "${PREFIX}/lib/vst3/Velloria.vst3/Contents/x86_64-linux/Velloria.so")
set(desktop "${PREFIX}/share/applications/Velloria.desktop")
set(icon "${PREFIX}/share/icons/hicolor/256x256/apps/velloria.png")
set(metainfo "${PREFIX}/share/metainfo/invalid.velloria.Velloria.metainfo.xml")
set(manual "${PREFIX}/share/man/man1/Velloria.1.gz")
set(docs "${PREFIX}/share/doc/velloria")

foreach(file "${app}" "${lv2}/libVelloria.so" "${lv2}/manifest.ttl" "${lv2}/dsp.ttl" "${lv2}/ui.ttl"
        "${vst3}" "${desktop}" "${icon}" "${metainfo}" "${manual}" "${docs}/copyright" "${docs}/changelog.gz")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        string(APPEND failures "  missing: ${file}\n")
    endif()
endforeach()

# Only the app is meant to be run; the plug-ins are loaded by hosts.
execute_process(COMMAND test -x "${app}" RESULT_VARIABLE app_not_executable)
if(NOT app_not_executable EQUAL 0)
    string(APPEND failures "  ${app} is not executable\n")
endif()

if(EXISTS "${desktop}")
    file(READ "${desktop}" entry)
    foreach(line "[Desktop Entry]" "Type=Application" "Name=Velloria" "Exec=Velloria" "Icon=velloria")
        string(FIND "\n${entry}" "\n${line}\n" at)
        if(at EQUAL -1)
            string(APPEND failures "  the desktop entry lacks the line ${line}\n")
        endif()
    endforeach()
endif()

if(EXISTS "${icon}")
    file(SHA256 "${icon}" installed_icon)
    file(SHA256 "${ICON_SOURCE}" source_icon)
    if(NOT installed_icon STREQUAL source_icon)
        string(APPEND failures "  the icon is not the logo picture\n")
    endif()
endif()

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(LENGTH installed installed_count)
if(NOT installed_count EQUAL 12)
    string(APPEND failures "  expected 12 installed files, found: ${installed}\n")
endif()

file(REMOVE_RECURSE "${PREFIX}")

if(failures)
    message(FATAL_ERROR "The installed tree is wrong:\n${failures}")
endif()
