# velloria_shared_library_depends(<variable> <work folder> <binary>...): the Depends field that
# dpkg-shlibdeps works out for the libraries the binaries link, the packages and their versions as
# this machine's libraries tell them. The work folder is emptied first and removed again.
function(velloria_shared_library_depends variable work)
    file(REMOVE_RECURSE "${work}")
    # dpkg-shlibdeps runs in a Debian source tree, of which it reads the control file only.
    file(WRITE "${work}/debian/control" "Source: velloria\n\nPackage: velloria\nArchitecture: any\n")
    set(binaries ${ARGN})
    list(TRANSFORM binaries PREPEND "-e")
    execute_process(COMMAND dpkg-shlibdeps -O ${binaries}
        WORKING_DIRECTORY "${work}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    file(REMOVE_RECURSE "${work}")
    if(NOT result EQUAL 0 OR NOT output MATCHES "^shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${ARGN}:\n${output}${errors}")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
