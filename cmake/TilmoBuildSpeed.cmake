# -DTILMO_PCH=ON precompiles the headers that most of our files read (Qt's common classes, the
# standard library and QCoro's task): parsing them is most of what compiling one of our files
# costs, and a build from nothing (CI's clean clone) takes about half the time with it. Off by
# default: a developer's tree rebuilds a file at a time and ccache keeps it warm, which a
# precompiled header would undo (ccache does not take one without extra settings).
#
# Batches of files in one translation unit (unity builds) are not used: our files keep their
# own file-local constants and helpers under short names, which would collide in a batch, and
# a build that works file by file could then fail only in CI.
option(TILMO_PCH "Precompile the headers most files read" OFF)

set(TILMO_PCH_HEADERS
    <QString> <QList> <QPointer> <QTimer> <QColor> <QPainter> <QWidget> <QLabel>
    <QPushButton> <QVBoxLayout> <QJsonObject> <QJsonArray> <QJsonDocument>
    <algorithm> <chrono> <cmath> <functional> <memory> <optional>
    <qcoro/qcorotask.h>)

# tilmo_precompile_headers(<target> [REUSE_FROM <target>])
#   without REUSE_FROM the target makes the header for itself; with it, it takes that
#   target's (which must be compiled with the same flags)
function(tilmo_precompile_headers target)
    cmake_parse_arguments(P "" "REUSE_FROM" "" ${ARGN})
    if(NOT TILMO_PCH)
        return()
    endif()
    if(P_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${TILMO_PCH_HEADERS})
    endif()
endfunction()
