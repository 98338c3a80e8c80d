# Installs the build tree into a fresh prefix, as `cmake --install` does for a user, and checks that
# the app (the command velloria), both plug-in bundles, the desktop entry and its icons, the
# AppStream metainfo and the manual page land where desktops and hosts look, with the copyright
# file and the changelog.
# Arguments: BUILD_DIR, PREFIX (emptied first).
file(REMOVE_RECURSE "${PREFIX}")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(failures "")

set(app "${PREFIX}/bin/velloria")
set(lv2 "${PREFIX}/lib/lv2/Velloria.lv2")
set(vst3 "${PREFIX}/lib/vst3/Velloria.vst3/Contents/x86_64-linux/Velloria.so")
set(desktop "${PREFIX}/share/applications/velloria.desktop")
set(metainfo "${PREFIX}/share/metainfo/invalid.velloria.Velloria.metainfo.xml")
set(manual "${PREFIX}/share/man/man1/velloria.1.gz")
set(docs "${PREFIX}/share/doc/velloria")

set(icon_sizes 16 32 48 64 128 256)
set(icons ${icon_sizes})
list(TRANSFORM icons REPLACE "(.+)" "${PREFIX}/share/icons/hicolor/\\1x\\1/apps/velloria.png")

foreach(file "${app}" "${lv2}/libVelloria.so" "${lv2}/manifest.ttl" "${lv2}/dsp.ttl" "${lv2}/ui.ttl"
        "${vst3}" "${desktop}" ${icons} "${metainfo}" "${manual}" "${docs}/copyright" "${docs}/changelog.gz")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        string(APPEND failures "  missing: ${file}\n")
    endif()
endforeach()

# Only the app is meant to be run; the plug-ins are loaded by hosts.
execute_process(COMMAND test -x "${app}" RESULT_VARIABLE app_not_executable)
if(NOT app_not_executable EQUAL 0)
    string(APPEND failures "  ${app} is not executable\n")
endif()
foreach(library "${lv2}/libVelloria.so" "${vst3}")
    execute_process(COMMAND test -x "${library}" RESULT_VARIABLE library_not_executable)
    if(library_not_executable EQUAL 0)
        string(APPEND failures "  ${library} is executable\n")
    endif()
endforeach()

if(EXISTS "${desktop}")
    file(READ "${desktop}" entry)
    foreach(line "[Desktop Entry]" "Type=Application" "Name=Velloria" "Exec=velloria" "Icon=velloria")
        string(FIND "\n${entry}" "\n${line}\n" at)
        if(at EQUAL -1)
            string(APPEND failures "  the desktop entry lacks the line ${line}\n")
        endif()
    endforeach()
endif()

# Each icon a PNG of its size with transparency; what it shows is the test AppIcons' matter.
foreach(size ${icon_sizes})
    list(POP_FRONT icons icon)
    if(EXISTS "${icon}")
        execute_process(COMMAND file --brief "${icon}" OUTPUT_VARIABLE kind)
        if(NOT kind MATCHES "^PNG image data, ${size} x ${size}, 8-bit/color RGBA")
            string(APPEND failures "  ${icon} is no ${size} x ${size} PNG with transparency: ${kind}\n")
        endif()
    endif()
endforeach()

file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(LENGTH installed installed_count)
if(NOT installed_count EQUAL 17)
    string(APPEND failures "  expected 17 installed files, found: ${installed}\n")
endif()

file(REMOVE_RECURSE "${PREFIX}")

if(failures)
    message(FATAL_ERROR "The installed tree is wrong:\n${failures}")
endif()
