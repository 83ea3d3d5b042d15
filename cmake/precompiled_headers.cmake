# Precompiles, for each target of several sources, the library headers its sources include
# (the standard library, Qt, spdlog, nlohmann/json, GoogleTest): parsing them is most of a
# sanitized debug build's compile time. Off by default, so that the other builds still find a
# source that lacks an include of its own.

set(_ewaybill_pch_standard
    "algorithm|any|array|atomic|bitset|cctype|charconv|chrono|cmath|condition_variable|cstddef"
    "|cstdint|cstdio|cstdlib|cstring|ctime|deque|exception|filesystem|fstream|functional|future"
    "|initializer_list|iomanip|ios|iosfwd|iostream|istream|iterator|limits|list|map|memory|mutex"
    "|numeric|optional|ostream|random|ranges|regex|set|shared_mutex|span|sstream|stdexcept"
    "|string|string_view|system_error|thread|tuple|type_traits|unordered_map|unordered_set"
    "|utility|variant|vector")
string(JOIN "" _ewaybill_pch_standard ${_ewaybill_pch_standard})
set(_ewaybill_pch_library
    "^(${_ewaybill_pch_standard}|spdlog/spdlog\\.h|nlohmann/json\\.hpp|gtest/gtest\\.h|gmock/gmock\\.h|Q[A-Za-z]+|Qt[A-Za-z]+/Q[A-Za-z]+)$")

# The targets of `directory` and of the folders below it.
function(_ewaybill_targets_below directory out)
    get_property(found DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS below)
        _ewaybill_targets_below(${subdirectory} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# `minimum`: targets with fewer C++ sources would spend more on the header than they save.
function(ewaybill_precompile_headers minimum)
    _ewaybill_targets_below(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(files)
        set(count 0)
        foreach(source IN LISTS sources)
            if(NOT source MATCHES "\\.cpp$" OR source MATCHES "\\$<")
                continue()
            endif()
            if(NOT IS_ABSOLUTE ${source})
                set(source ${source_dir}/${source})
            endif()
            math(EXPR count "${count} + 1")
            list(APPEND files ${source})
            # A source's own header brings in what its declarations need.
            string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
            if(EXISTS ${header})
                list(APPEND files ${header})
            endif()
        endforeach()
        if(count LESS minimum)
            continue()
        endif()
        set(headers)
        foreach(file IN LISTS files)
            file(STRINGS ${file} lines REGEX "^#include <[^>]+>")
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^#include <([^>]+)>.*" "\\1" name "${line}")
                if(name MATCHES "${_ewaybill_pch_library}")
                    list(APPEND headers <${name}>)
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES headers)
        if(headers)
            target_precompile_headers(${target} PRIVATE ${headers})
        endif()
    endforeach()
endfunction()
