# Makes the Debian package with scripts/package and checks it as Debian's own tools do, then installs
# it on this machine with apt-get as a user does, checks what the desktop and the hosts find where it
# put everything, removes it, and checks that nothing of it is left. Every change to the system is
# undone before the test ends, also when a check fails; the install of a run that was stopped on
# the way (a timeout) is undone by the next run, which the marker file in the build folder tells.
# Arguments: SOURCE_DIR, BUILD_DIR, VERSION (the project's), LV2_URI, PYTHON, INSTALLED_PACKAGE_TESTS
# (the program of tests run against the installed package), WORK_DIR (emptied first).
cmake_minimum_required(VERSION 3.22)

set(deb "${BUILD_DIR}/velloria_${VERSION}_amd64.deb")
set(marker "${BUILD_DIR}/velloria-installed-by-packaging-test")
set(metainfo /usr/share/metainfo/invalid.velloria.Velloria.metainfo.xml)
set(desktop_entry /usr/share/applications/Velloria.desktop)
set(failures "")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/home")

# run(<name> <command>...): runs the command, leaving its exit code in <name>_result and what it
# printed (both streams) in <name>_output.
function(run name)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${name}_result "${result}" PARENT_SCOPE)
    set(${name}_output "${output}" PARENT_SCOPE)
endfunction()

# The hosts look in the user's folders too: a home of the test's own, and no LV2_PATH, leaves
# them the system's.
set(as_a_user env -u LV2_PATH "HOME=${WORK_DIR}/home")

run(user id -u)
if(user_output STREQUAL "0\n")
    set(as_root "")
else()
    run(sudo sudo -n true)
    if(NOT sudo_result EQUAL 0)
        message(FATAL_ERROR "Installing the package needs root, or sudo without a password")
    endif()
    set(as_root sudo -n)
endif()
set(apt_get ${as_root} env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)

function(installed_packages result)
    run(dpkg dpkg-query --show "--showformat=\${db:Status-Abbrev}\${Package}\n")
    string(REGEX MATCHALL "(^|\n)ii [^\n]+" lines "${dpkg_output}")
    list(TRANSFORM lines REPLACE "^\n?ii +" "")
    set(${result} ${lines} PARENT_SCOPE)
endfunction()

# is_installed(<result> [ANY_STATE]): whether dpkg has velloria installed, or with ANY_STATE, left in
# any state but "not installed" (half installed or configured, or its configuration files kept).
function(is_installed result)
    run(status dpkg-query --show "--showformat=\${db:Status-Abbrev}" velloria)
    if(NOT status_result EQUAL 0)
        set(${result} FALSE PARENT_SCOPE)
    elseif(status_output MATCHES "^ii" OR ("${ARGN}" STREQUAL "ANY_STATE" AND status_output MATCHES "^.[^n]"))
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Purges velloria and whatever apt-get installed for it: the packages installed automatically since
# the marker was written (packages installed by hand meanwhile are somebody else's).
function(undo_install)
    file(STRINGS "${marker}" before)
    installed_packages(now)
    run(automatic apt-mark showauto)
    string(STRIP "${automatic_output}" automatic)
    string(REPLACE "\n" ";" automatic "${automatic}")
    set(added "")
    list(TRANSFORM automatic REPLACE ":.*" "")
    foreach(package ${now})
        if(NOT package IN_LIST before AND (package STREQUAL "velloria" OR package IN_LIST automatic))
            list(APPEND added ${package})
        endif()
    endforeach()
    is_installed(velloria_present ANY_STATE)
    if(velloria_present AND NOT "velloria" IN_LIST added)
        list(APPEND added velloria)
    endif()
    if(added)
        run(purge ${apt_get} purge ${added})
        if(NOT purge_result EQUAL 0)
            message(FATAL_ERROR "Could not purge ${added} again:\n${purge_output}")
        endif()
    endif()
    file(REMOVE "${marker}")
endfunction()

if(EXISTS "${marker}")
    message(STATUS "Undoing the install of a run that was stopped")
    undo_install()
else()
    is_installed(installed_already ANY_STATE)
    if(installed_already)
        message(FATAL_ERROR "velloria is installed on this machine already (not by this test), which "
            "the test would replace and remove: remove it first")
    endif()
endif()

# The package, made as a user makes it. Until it is installed nothing on the system has changed,
# so a failure here ends the test at once.
file(REMOVE "${deb}")
run(package "${SOURCE_DIR}/scripts/package" "${BUILD_DIR}")
if(NOT package_result EQUAL 0 OR NOT EXISTS "${deb}")
    message(FATAL_ERROR "scripts/package made no ${deb}:\n${package_output}")
endif()

run(fields dpkg-deb --field "${deb}" Package Version Architecture Installed-Size Depends)
foreach(field Package Version Architecture Installed-Size Depends)
    if(fields_output MATCHES "(^|\n)${field}: ([^\n]*)")
        set(field_${field} "${CMAKE_MATCH_2}")
    endif()
endforeach()
foreach(expected "Package;velloria" "Version;${VERSION}" "Architecture;amd64")
    list(GET expected 0 field)
    list(GET expected 1 value)
    if(NOT field_${field} STREQUAL value)
        string(APPEND failures "  ${field} is \"${field_${field}}\", expected \"${value}\"\n")
    endif()
endforeach()

# Depends, as dpkg-shlibdeps worked it out, names the package of each library
# the binaries link (the C and C++ runtimes, ALSA, FreeType, the decoders, the state parser) and of
# each one the framework opens itself at run time (X11 and its extensions, JACK).
string(REPLACE ", " ";" depends "${field_Depends}")
list(TRANSFORM depends REPLACE " .*" "")
foreach(library libc6 libstdc++6 libasound2 libfreetype6 libsndfile1 libmpg123-0 libexpat1
        libx11-6 libxext6 libxcursor1 libxinerama1 libxrender1 libxrandr2 libjack-jackd2-0)
    if(NOT library IN_LIST depends)
        string(APPEND failures "  Depends lacks ${library}: ${field_Depends}\n")
    endif()
endforeach()

# What it holds, and nothing else.
run(extract dpkg-deb --extract "${deb}" "${WORK_DIR}/contents")
file(GLOB_RECURSE contents LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/contents" "${WORK_DIR}/contents/*")
list(SORT contents)
set(binaries
    usr/bin/Velloria
    usr/lib/lv2/Velloria.lv2/libVelloria.so
    usr/lib/vst3/Velloria.vst3/Contents/x86_64-linux/Velloria.so)
set(expected_contents ${binaries}
    usr/lib/lv2/Velloria.lv2/dsp.ttl
    usr/lib/lv2/Velloria.lv2/manifest.ttl
    usr/lib/lv2/Velloria.lv2/ui.ttl
    usr/share/applications/Velloria.desktop
    usr/share/doc/velloria/changelog.gz
    usr/share/doc/velloria/copyright
    usr/share/icons/hicolor/256x256/apps/velloria.png
    usr/share/man/man1/Velloria.1.gz
    usr/share/metainfo/invalid.velloria.Velloria.metainfo.xml)
list(SORT expected_contents)
if(NOT contents STREQUAL expected_contents)
    string(REPLACE ";" "\n    " listed "${contents}")
    string(APPEND failures "  the package holds:\n    ${listed}\n")
endif()

# Stripped: no symbol table beyond the dynamic one, no debugging sections.
foreach(binary ${binaries})
    run(sections readelf --section-headers --wide "${WORK_DIR}/contents/${binary}")
    if(NOT sections_result EQUAL 0 OR sections_output MATCHES " \\.symtab | \\.debug_")
        string(APPEND failures "  /${binary} is not stripped\n")
    endif()
endforeach()

file(SIZE "${deb}" package_bytes)
math(EXPR package_kib "(${package_bytes} + 1023) / 1024")
message(STATUS "The package is ${package_kib} KiB; installed, it takes ${field_Installed-Size} KiB")

# Debian's own check of the package: no error and no warning that the package does not explain in
# its lintian overrides.
run(lintian lintian --fail-on error,warning --display-info "${deb}")
message(STATUS "lintian:\n${lintian_output}")
if(NOT lintian_result EQUAL 0)
    string(APPEND failures "  lintian found errors or warnings (above)\n")
endif()

# Installed as a user installs a downloaded package, its dependencies taken from the archive.
installed_packages(packages_before)
string(REPLACE ";" "\n" packages_before "${packages_before}")
file(WRITE "${marker}" "${packages_before}\n")
run(install ${apt_get} install "${deb}")
is_installed(installed)
if(NOT installed)
    string(APPEND failures "  apt-get did not install the package:\n${install_output}\n")
else()
    run(owned dpkg-query --listfiles velloria)
    string(STRIP "${owned_output}" owned)
    string(REPLACE "\n" ";" owned "${owned}")

    run(desktop_entry desktop-file-validate "${desktop_entry}")
    if(NOT desktop_entry_result EQUAL 0 OR NOT desktop_entry_output STREQUAL "")
        string(APPEND failures "  desktop-file-validate ${desktop_entry}:\n${desktop_entry_output}\n")
    endif()

    run(appstream appstreamcli validate --no-net "${metainfo}")
    message(STATUS "appstreamcli validate:\n${appstream_output}")
    if(NOT appstream_result EQUAL 0)
        string(APPEND failures "  appstreamcli validate ${metainfo} failed (above)\n")
    endif()

    run(lv2ls ${as_a_user} lv2ls)
    if(NOT lv2ls_output MATCHES "(^|\n)${LV2_URI}\n")
        string(APPEND failures "  lv2ls does not list ${LV2_URI}:\n${lv2ls_output}\n")
    endif()
    run(lv2info ${as_a_user} lv2info "${LV2_URI}")
    if(NOT lv2info_output MATCHES "file:///usr/lib/lv2/Velloria\\.lv2/")
        string(APPEND failures "  lilv does not find the plug-in in /usr/lib/lv2:\n${lv2info_output}\n")
    endif()

    # The installed bundle read as an LV2 host reads it, with the version dpkg installed.
    run(installed_version dpkg-query --show "--showformat=\${Version}" velloria)
    run(bundle "${PYTHON}" "${SOURCE_DIR}/tests/plugins/check_lv2_bundle.py"
        /usr/lib/lv2/Velloria.lv2 "${LV2_URI}" "${installed_version_output}")
    if(NOT bundle_result EQUAL 0)
        string(APPEND failures "  the installed LV2 bundle (${bundle_result}):\n${bundle_output}\n")
    endif()

    run(hosts ${as_a_user} "${INSTALLED_PACKAGE_TESTS}")
    message(STATUS "The hosts and the app, with the package installed:\n${hosts_output}")
    if(NOT hosts_result EQUAL 0)
        string(APPEND failures "  the hosts and the app failed with the package installed (above)\n")
    endif()

    # Removed, nothing of it is left: no file, and no folder that no other package owns.
    run(remove ${apt_get} remove velloria)
    if(NOT remove_result EQUAL 0)
        string(APPEND failures "  apt-get remove failed:\n${remove_output}\n")
    else()
        foreach(path ${owned})
            if(path STREQUAL "/." OR (NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}"))
                continue()
            endif()
            run(owner dpkg-query --search "${path}")
            if(NOT IS_DIRECTORY "${path}" OR NOT owner_result EQUAL 0)
                string(APPEND failures "  apt-get remove left ${path}\n")
            endif()
        endforeach()

        run(lv2ls_after ${as_a_user} lv2ls)
        if(lv2ls_after_output MATCHES "(^|\n)${LV2_URI}\n")
            string(APPEND failures "  lv2ls still lists ${LV2_URI} after the package was removed\n")
        endif()
    endif()
endif()

undo_install()

if(failures)
    message(FATAL_ERROR "The Debian package is wrong:\n${failures}")
endif()
