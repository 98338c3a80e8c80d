# Run by cpack once it has made the packages (CPACK_POST_BUILD_SCRIPTS). CPack splits each binary's
# debug information off into a .ddeb beside its package, but leaves it as Debian's own -dbgsym
# packages never are: its md5sums name the files by their paths in CPack's staging folder, the
# files are executable, their debug sections uncompressed, and the package has no copyright file.
# Each is made again here as Debian makes it (dh_strip, dh_installdocs): the same control fields,
# the sections compressed, the files read-only data, the documentation folder a link to the one
# of the package it belongs to, on which it depends at its exact version. CPack then copies it
# into the build folder under its name.
cmake_minimum_required(VERSION 3.22)

set(debug_packages ${CPACK_PACKAGE_FILES})
list(FILTER debug_packages INCLUDE REGEX "-dbgsym_[^/]*\\.ddeb$")
foreach(debug_package ${debug_packages})
    get_filename_component(name "${debug_package}" NAME_WE)
    string(REGEX REPLACE "_.*" "" package "${name}")
    string(REGEX REPLACE "-dbgsym$" "" owner "${package}")
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/${package}-debian")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${debug_package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

    file(GLOB_RECURSE debug_files "${tree}/usr/lib/debug/*.debug")
    foreach(debug_file ${debug_files})
        execute_process(COMMAND "${CPACK_VELLORIA_OBJCOPY}" --compress-debug-sections "${debug_file}"
            COMMAND_ERROR_IS_FATAL ANY)
        file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${owner}" "${tree}/usr/share/doc/${package}" SYMBOLIC)

    # md5sums and Installed-Size as dpkg-gencontrol counts it: each file in KiB rounded up, each
    # folder and link one.
    file(GLOB_RECURSE contents LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/usr/*")
    list(SORT contents)
    set(md5sums "")
    set(kib 0)
    foreach(path ${contents})
        if(IS_SYMLINK "${tree}/${path}" OR IS_DIRECTORY "${tree}/${path}")
            math(EXPR kib "${kib} + 1")
        else()
            file(MD5 "${tree}/${path}" md5)
            string(APPEND md5sums "${md5}  ${path}\n")
            file(SIZE "${tree}/${path}" bytes)
            math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
        endif()
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+" "\nInstalled-Size: ${kib}" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")

    file(REMOVE "${debug_package}")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${debug_package}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
