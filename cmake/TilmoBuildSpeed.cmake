# What makes a build from nothing fast (CI builds from a clean clone on two cores):
#   -DTILMO_UNITY_BUILD=ON  the app code compiled a few files to a translation unit, so Qt's
#                           headers are read once per batch instead of once per file
#   -DTILMO_PCH=ON          Qt's headers precompiled once for the app code and once for the
#                           tests, instead of parsed again in every file
# Both are off by default: a developer's tree rebuilds one file at a time and ccache keeps
# it warm, which a batch or a precompiled header would undo.
option(TILMO_UNITY_BUILD "Compile the app code in batches of files" OFF)
option(TILMO_PCH "Precompile Qt's headers" OFF)
set(TILMO_UNITY_BATCH_SIZE 8 CACHE STRING "Files per translation unit of a unity build")

# Qt's headers that nearly every file of ours reads.
set(TILMO_PCH_HEADERS
    <QtCore/QtCore>
    <QtGui/QtGui>
    <QtWidgets/QtWidgets>
    <QtNetwork/QtNetwork>)

# tilmo_speed_up_build(<target> [UNITY] [PCH_FROM <target>])
#   UNITY     the target's own sources go into batches (with TILMO_UNITY_BUILD)
#   PCH_FROM  takes that target's precompiled header instead of making one of its own
function(tilmo_speed_up_build target)
    cmake_parse_arguments(S "UNITY" "PCH_FROM" "" ${ARGN})
    if(S_UNITY AND TILMO_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TILMO_UNITY_BATCH_SIZE})
    endif()
    if(TILMO_PCH)
        if(S_PCH_FROM)
            target_precompile_headers(${target} REUSE_FROM ${S_PCH_FROM})
        else()
            target_precompile_headers(${target} PRIVATE ${TILMO_PCH_HEADERS})
        endif()
    endif()
endfunction()
