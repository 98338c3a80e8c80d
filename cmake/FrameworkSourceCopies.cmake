# A few framework sources are compiled from copies in the build tree, each changed in one small
# place that the file using these functions explains. A copy sits at its module path under
# framework/ in the build tree. Its includes relative to itself are rewritten to module paths
# (found on the include path), so the copy compiles from there and an include path of ours can
# stand in for one of them. A file it includes that has a copy of its own stays relative, so the
# copy is compiled in its place.
#
# Every change is made by replacing an exact text. If the framework's file no longer holds that
# text, or no longer has the SHA-256 it was checked against, configuring stops, so a framework
# update makes us look at the change again instead of silently changing something else.
#
# A copy is written once, by velloria_copy_framework_source. Changes made for other reasons, each
# explained where it is made, can be put to the same file before that with
# velloria_change_framework_source.

get_target_property(VELLORIA_FRAMEWORK_MODULES juce::juce_core INTERFACE_JUCE_MODULE_PATH)
set(VELLORIA_FRAMEWORK_COPIES "${CMAKE_BINARY_DIR}/framework")

# Makes the changes that the calling function's cmake_parse_arguments read into COPY_SHA256 and
# COPY_REPLACE (read from there, as passing them on would split a text at a semicolon).
function(_velloria_change_framework_text module_file)
    set(original "${VELLORIA_FRAMEWORK_MODULES}/${module_file}")
    get_property(written GLOBAL PROPERTY "VELLORIA_FRAMEWORK_COPY_WRITTEN ${module_file}")
    if(written)
        message(FATAL_ERROR "The copy of the framework's ${original} is already written: change it before.")
    endif()

    get_property(changed GLOBAL PROPERTY "VELLORIA_FRAMEWORK_COPY_TEXT ${module_file}" SET)
    if(changed)
        get_property(text GLOBAL PROPERTY "VELLORIA_FRAMEWORK_COPY_TEXT ${module_file}")
    else()
        file(READ "${original}" text)
    endif()

    if(COPY_SHA256)
        file(SHA256 "${original}" hash)
        if(NOT hash STREQUAL COPY_SHA256)
            message(FATAL_ERROR "The framework's ${original} is not the one ${CMAKE_CURRENT_FUNCTION_LIST_FILE} "
                "was checked against (its SHA-256 is now ${hash}): look at the change made to it again.")
        endif()
    endif()

    # By index: list(GET) keeps a semicolon inside a text, list(POP_FRONT) splits the rest there.
    list(LENGTH COPY_REPLACE count)
    math(EXPR odd "${count} % 2")
    if(odd)
        message(FATAL_ERROR "REPLACE takes pairs: the old text and the new.")
    endif()
    set(index 0)
    while(index LESS count)
        math(EXPR next "${index} + 1")
        list(GET COPY_REPLACE ${index} old)
        list(GET COPY_REPLACE ${next} new)
        string(FIND "${text}" "${old}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "The framework's ${original} no longer holds the text that "
                "${CMAKE_CURRENT_FUNCTION_LIST_FILE} replaces:\n${old}")
        endif()
        string(REPLACE "${old}" "${new}" text "${text}")
        math(EXPR index "${index} + 2")
    endwhile()

    set_property(GLOBAL PROPERTY "VELLORIA_FRAMEWORK_COPY_TEXT ${module_file}" "${text}")
endfunction()

# velloria_change_framework_source(<module path> [SHA256 <hash>] [REPLACE <old> <new>]...)
# Makes the changes to the file's text; the copy written later holds them.
function(velloria_change_framework_source module_file)
    cmake_parse_arguments(PARSE_ARGV 1 COPY "" "SHA256" "REPLACE")
    _velloria_change_framework_text(${module_file})
endfunction()

# velloria_copy_framework_source(<module path> <result variable> [SHA256 <hash>] [REPLACE <old> <new>]...)
# Makes the changes, writes the copy and sets the result variable to its path.
function(velloria_copy_framework_source module_file result)
    cmake_parse_arguments(PARSE_ARGV 2 COPY "" "SHA256" "REPLACE")
    _velloria_change_framework_text(${module_file})
    get_property(text GLOBAL PROPERTY "VELLORIA_FRAMEWORK_COPY_TEXT ${module_file}")
    set_property(GLOBAL PROPERTY "VELLORIA_FRAMEWORK_COPY_WRITTEN ${module_file}" TRUE)

    get_filename_component(folder "${module_file}" DIRECTORY)
    string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
    list(REMOVE_DUPLICATES includes)
    foreach(include IN LISTS includes)
        string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" included "${include}")
        get_filename_component(included_path "${folder}/${included}" ABSOLUTE BASE_DIR "/")
        string(SUBSTRING "${included_path}" 1 -1 included_path)
        # Includes found only on the include path, and files that have a copy, stay as they are.
        if(EXISTS "${VELLORIA_FRAMEWORK_MODULES}/${included_path}"
           AND NOT EXISTS "${VELLORIA_FRAMEWORK_COPIES}/${included_path}")
            string(REPLACE "${include}" "#include <${included_path}>" text "${text}")
        endif()
    endforeach()

    set(copy "${VELLORIA_FRAMEWORK_COPIES}/${module_file}")
    # Written through a second file, so an unchanged copy keeps its time stamp and is not rebuilt.
    file(WRITE "${copy}.new" "${text}")
    configure_file("${copy}.new" "${copy}" COPYONLY)
    set(${result} "${copy}" PARENT_SCOPE)
endfunction()

# velloria_compile_framework_copy(<framework target> <source file name> <copy>)
# Every target that uses the framework's target compiles the copy in place of that source.
function(velloria_compile_framework_copy target source_name copy)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^.*/${source_name}$" "${copy}" OUTPUT_VARIABLE replaced)
    if(replaced STREQUAL sources)
        message(FATAL_ERROR "The framework's target ${target} has no ${source_name} to replace.")
    endif()
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${replaced}")
endfunction()
