# Makes the Debian packages with scripts/package and checks them as Debian's own tools do (fields,
# contents, lintian, hardening-check, the desktop entry and metainfo validators), then tries them
# as users get them, each on a fresh minimal Debian 12 of its own (fresh_debian.sh): the app
# alone, each plug-in alone, and all six together. This machine's own system is never changed:
# everything is installed inside those systems, which only exist while the test runs.
# Arguments: SOURCE_DIR, PACKAGE_BUILD_DIR (where scripts/package builds), VERSION (the
# project's), LV2_URI, INSTALLED_PACKAGE_TESTS (the program of tests run against the installed
# packages), CACHE_DIR (the base system and apt's downloads, kept between runs), WORK_DIR (emptied
# first).
cmake_minimum_required(VERSION 3.22)

include("${SOURCE_DIR}/packaging/SharedLibraryDepends.cmake")

set(failures "")
set(packages velloria velloria-lv2 velloria-vst3)
set(binary_of_velloria usr/bin/velloria)
set(binary_of_velloria-lv2 usr/lib/lv2/Velloria.lv2/libVelloria.so)
set(binary_of_velloria-vst3 usr/lib/vst3/Velloria.vst3/Contents/x86_64-linux/Velloria.so)

# run(<name> <command>...): runs the command, leaving its exit code in <name>_result and what it
# printed (both streams) in <name>_output.
function(run name)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${name}_result "${result}" PARENT_SCOPE)
    set(${name}_output "${output}" PARENT_SCOPE)
endfunction()

# The root folder of a fresh system is removed as root, without crossing into another file system.
function(remove_work_dir)
    if(EXISTS "${WORK_DIR}")
        run(remove ${as_root} rm -rf --one-file-system "${WORK_DIR}")
        if(NOT remove_result EQUAL 0)
            message(FATAL_ERROR "Could not remove ${WORK_DIR}:\n${remove_output}")
        endif()
    endif()
endfunction()

run(user id -u)
if(user_output STREQUAL "0\n")
    set(as_root "")
else()
    run(sudo sudo -n true)
    if(NOT sudo_result EQUAL 0)
        message(FATAL_ERROR "The fresh systems are made as root: run as root, or with sudo without a password")
    endif()
    set(as_root sudo -n)
endif()

remove_work_dir()
file(MAKE_DIRECTORY "${WORK_DIR}")

# The packages, made as a user makes them.
run(package "${SOURCE_DIR}/scripts/package" "${PACKAGE_BUILD_DIR}")
if(NOT package_result EQUAL 0)
    message(FATAL_ERROR "scripts/package failed:\n${package_output}")
endif()
foreach(package ${packages})
    set(deb_${package} "${PACKAGE_BUILD_DIR}/${package}_${VERSION}_amd64.deb")
    set(ddeb_${package} "${PACKAGE_BUILD_DIR}/${package}-dbgsym_${VERSION}_amd64.ddeb")
    if(NOT EXISTS "${deb_${package}}" OR NOT EXISTS "${ddeb_${package}}")
        message(FATAL_ERROR "scripts/package made no ${deb_${package}} and ${ddeb_${package}}:\n${package_output}")
    endif()
    list(APPEND all_files "${deb_${package}}" "${ddeb_${package}}")
endforeach()

# fields(<prefix> <file>): the control fields of a package file as <prefix>_<Field>.
function(fields prefix file)
    run(control dpkg-deb --field "${file}")
    string(REGEX MATCHALL "(^|\n)[A-Za-z-]+: [^\n]*" lines "${control_output}")
    foreach(line ${lines})
        string(REGEX MATCH "^\n?([A-Za-z-]+): (.*)" line "${line}")
        set(${prefix}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endforeach()
endfunction()

# contents(<variable> <file> <folder>): the files and links the package holds, extracted there.
function(contents variable file folder)
    file(MAKE_DIRECTORY "${folder}")
    run(extract dpkg-deb --extract "${file}" "${folder}")
    if(NOT extract_result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb cannot extract ${file}:\n${extract_output}")
    endif()
    file(GLOB_RECURSE listed LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
    list(SORT listed)
    set(${variable} ${listed} PARENT_SCOPE)
endfunction()

# check_field(<package> <field> <expected>)
function(check_field package field expected)
    if(NOT "${${package}_${field}}" STREQUAL "${expected}")
        set(failures "${failures}  ${package}: ${field} is \"${${package}_${field}}\", expected \"${expected}\"\n" PARENT_SCOPE)
    endif()
endfunction()

# What each package holds, and nothing else; each has its own copyright file and changelog.
set(expected_velloria ${binary_of_velloria}
    usr/share/applications/velloria.desktop
    usr/share/man/man1/velloria.1.gz
    usr/share/metainfo/invalid.velloria.Velloria.metainfo.xml)
foreach(size 16 32 48 64 128 256)
    list(APPEND expected_velloria usr/share/icons/hicolor/${size}x${size}/apps/velloria.png)
endforeach()
set(expected_velloria-lv2 ${binary_of_velloria-lv2}
    usr/lib/lv2/Velloria.lv2/dsp.ttl
    usr/lib/lv2/Velloria.lv2/manifest.ttl
    usr/lib/lv2/Velloria.lv2/ui.ttl)
set(expected_velloria-vst3 ${binary_of_velloria-vst3})

# The libraries every binary links or opens, and those the app alone opens.
set(libraries_of_all fontconfig-config libc6 libstdc++6 libfreetype6 libsndfile1 libmpg123-0 libexpat1
    libx11-6 libxext6 libxcursor1 libxinerama1 libxrender1 libxrandr2)
set(libraries_of_velloria libasound2 libjack-jackd2-0)

set(sizes "")
foreach(package ${packages})
    set(folder "${WORK_DIR}/contents/${package}")
    fields(${package} "${deb_${package}}")
    check_field(${package} Package ${package})
    check_field(${package} Version ${VERSION})
    check_field(${package} Architecture amd64)
    check_field(${package} Section sound)

    # Depends, as dpkg-shlibdeps worked it out, names the package of each library the binary links
    # and of each one the framework opens itself at run time, and fontconfig's configuration.
    string(REPLACE ", " ";" depends "${${package}_Depends}")
    list(TRANSFORM depends REPLACE " .*" "")
    foreach(library ${libraries_of_all} ${libraries_of_${package}})
        if(NOT library IN_LIST depends)
            string(APPEND failures "  ${package}: Depends lacks ${library}: ${${package}_Depends}\n")
        endif()
    endforeach()
    if(NOT package STREQUAL "velloria" AND "libjack-jackd2-0" IN_LIST depends)
        string(APPEND failures "  ${package}: a plug-in depends on JACK: ${${package}_Depends}\n")
    endif()

    set(doc usr/share/doc/${package}/changelog.gz usr/share/doc/${package}/copyright)
    set(expected ${expected_${package}} ${doc})
    list(SORT expected)
    contents(listed "${deb_${package}}" "${folder}")
    if(NOT listed STREQUAL expected)
        string(REPLACE ";" "\n    " listed "${listed}")
        string(APPEND failures "  ${package} holds:\n    ${listed}\n")
    endif()

    # Stripped (no symbol table beyond the dynamic one, no debugging sections), hardened, and a
    # plug-in's library not executable.
    set(binary "${folder}/${binary_of_${package}}")
    run(sections readelf --section-headers --wide "${binary}")
    if(NOT sections_result EQUAL 0 OR sections_output MATCHES " \\.symtab | \\.debug_")
        string(APPEND failures "  /${binary_of_${package}} is not stripped\n")
    endif()
    run(executable test -x "${binary}")
    if(package STREQUAL "velloria" AND NOT executable_result EQUAL 0)
        string(APPEND failures "  /${binary_of_${package}} is not executable\n")
    elseif(NOT package STREQUAL "velloria" AND executable_result EQUAL 0)
        string(APPEND failures "  /${binary_of_${package}} is executable\n")
    endif()
    # Debian 12's C library start files carry no control flow protection mark, so no binary linked
    # on Debian 12 has one (Debian's own neither): that one check is left out.
    run(hardening hardening-check --nocfprotection "${binary}")
    message(STATUS "hardening-check:\n${hardening_output}")
    if(NOT hardening_result EQUAL 0)
        string(APPEND failures "  hardening-check fails on /${binary_of_${package}} (above)\n")
    endif()

    # Its debug symbols, found by the binary's build id, and nothing else but the link to the
    # documentation.
    set(dbgsym ${package}-dbgsym)
    fields(${dbgsym} "${ddeb_${package}}")
    run(notes readelf --notes "${binary}")
    string(REGEX MATCH "Build ID: ([0-9a-f]+)" build_id "${notes_output}")
    set(build_id "${CMAKE_MATCH_1}")
    string(SUBSTRING "${build_id}" 0 2 id_folder)
    string(SUBSTRING "${build_id}" 2 -1 id_file)
    check_field(${dbgsym} Package ${dbgsym})
    check_field(${dbgsym} Depends "${package} (= ${VERSION})")
    check_field(${dbgsym} Section debug)
    check_field(${dbgsym} Build-Ids "${build_id}")
    contents(listed "${ddeb_${package}}" "${WORK_DIR}/contents/${dbgsym}")
    set(expected usr/lib/debug/.build-id/${id_folder}/${id_file}.debug usr/share/doc/${dbgsym})
    if(NOT build_id OR NOT listed STREQUAL expected)
        string(REPLACE ";" "\n    " listed "${listed}")
        string(APPEND failures "  ${dbgsym} holds (build id \"${build_id}\"):\n    ${listed}\n")
    endif()

    file(SIZE "${deb_${package}}" bytes)
    file(SIZE "${ddeb_${package}}" debug_bytes)
    math(EXPR kib "(${bytes} + 1023) / 1024")
    math(EXPR debug_kib "(${debug_bytes} + 1023) / 1024")
    string(APPEND sizes "  ${package}: ${kib} KiB, installed ${${package}_Installed-Size} KiB; "
        "${dbgsym}: ${debug_kib} KiB, installed ${${dbgsym}_Installed-Size} KiB\n")
endforeach()
message(STATUS "The packages' sizes:\n${sizes}")

# How Debian finds the packages for a user: the app's recommendation of a JACK server, the
# plug-in packages under the name LV2 hosts and users search for, and the plug-in packages taking
# their files over from the single package of releases up to 1.1.0.
check_field(velloria Recommends jackd2)
check_field(velloria-lv2 Provides lv2-plugin)
foreach(package velloria-lv2 velloria-vst3)
    check_field(${package} Breaks "velloria (<< 1.2.0~)")
    check_field(${package} Replaces "velloria (<< 1.2.0~)")
endforeach()

# Debian's own check of the packages, everything it can say: no tag at all, hardening or other.
run(lintian lintian --pedantic --display-info --display-experimental
    --fail-on error,warning,info,pedantic ${all_files})
message(STATUS "lintian --pedantic --display-info --display-experimental:\n${lintian_output}")
if(NOT lintian_result EQUAL 0)
    string(APPEND failures "  lintian has something to say (above)\n")
endif()

set(app_files "${WORK_DIR}/contents/velloria/usr/share")
run(desktop_entry desktop-file-validate "${app_files}/applications/velloria.desktop")
if(NOT desktop_entry_result EQUAL 0 OR NOT desktop_entry_output STREQUAL "")
    string(APPEND failures "  desktop-file-validate:\n${desktop_entry_output}\n")
endif()
run(appstream appstreamcli validate --no-net --pedantic "${app_files}/metainfo/invalid.velloria.Velloria.metainfo.xml")
message(STATUS "appstreamcli validate --pedantic:\n${appstream_output}")
if(NOT appstream_result EQUAL 0)
    string(APPEND failures "  appstreamcli validate failed (above)\n")
endif()

# The test program's own libraries, installed with the hosts.
velloria_shared_library_depends(tests_depends "${WORK_DIR}/tests-depends" "${INSTALLED_PACKAGE_TESTS}")

# round(<name> <install option> <hosts> <test filter> <package>...): one fresh system.
function(round name install_option hosts filter)
    string(TIMESTAMP started "%s")
    run(round ${as_root} env "SOURCE_DIR=${SOURCE_DIR}" "LV2_URI=${LV2_URI}" "VERSION=${VERSION}"
        "RUNTIME_OPENED_X11=${PACKAGE_BUILD_DIR}/packaging/libvelloria_runtime_opened_x11.so"
        "RUNTIME_OPENED_JACK=${PACKAGE_BUILD_DIR}/packaging/libvelloria_runtime_opened_jack.so"
        bash "${CMAKE_CURRENT_LIST_DIR}/fresh_debian.sh" "${name}" "${CACHE_DIR}" "${WORK_DIR}/system"
        "${PACKAGE_BUILD_DIR}" "${INSTALLED_PACKAGE_TESTS}" "${tests_depends}" "${filter}" "${install_option}"
        "${hosts}" -- ${ARGN})
    string(TIMESTAMP ended "%s")
    math(EXPR seconds "${ended} - ${started}")
    message(STATUS "${name} (${seconds} s):\n${round_output}")
    if(NOT round_result EQUAL 0)
        set(failures "${failures}  ${name} failed (above)\n" PARENT_SCOPE)
    endif()

    # Every mount was made in the round's own namespace: none can be seen here.
    file(STRINGS /proc/self/mountinfo mounts REGEX " ${WORK_DIR}/")
    if(mounts)
        set(failures "${failures}  ${name} left mounts behind:\n${mounts}\n" PARENT_SCOPE)
    endif()
endfunction()

# Each package alone installs only what it depends on, so there its Depends are all it has; all
# together are installed as a user's apt does, with what they recommend.
round("the app alone" --no-install-recommends "xvfb jackd2 xdotool" "InstalledPackage.TheApp*" velloria)
round("the LV2 plug-in alone" --no-install-recommends "xvfb jackd2 jalv lilv-utils" "InstalledPackage.Jalv*"
    velloria-lv2)
round("the VST3 plug-in alone" --no-install-recommends "xvfb jackd2" "InstalledPackage.*VST3*" velloria-vst3)
round("all six together" --install-recommends "xvfb xdotool jalv lilv-utils" "*"
    velloria velloria-lv2 velloria-vst3 velloria-dbgsym velloria-lv2-dbgsym velloria-vst3-dbgsym)

remove_work_dir()

if(failures)
    message(FATAL_ERROR "The Debian packages are wrong:\n${failures}")
endif()
