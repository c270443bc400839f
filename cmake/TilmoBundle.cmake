# Where each deliverable lands in the run layout under TILMO_BUNDLE_DIR: the executable with the
# engine and plugin libraries beside it, and the app code as data/app.so. The top-level build
# and the Windows host's own build (host/win32) both place their targets through these.
#
# A DLL is a runtime artefact (RUNTIME_OUTPUT_DIRECTORY) and a .so a library one
# (LIBRARY_OUTPUT_DIRECTORY), so both are set. The empty generator expression keeps
# multi-config generators from adding a folder per configuration.

function(_tilmo_bundle_place target folder)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${folder}$<0:>"
        LIBRARY_OUTPUT_DIRECTORY "${folder}$<0:>")
endfunction()

# The executable: tilmo_app(.exe).
function(tilmo_bundle_executable target)
    _tilmo_bundle_place(${target} ${TILMO_BUNDLE_DIR})
endfunction()

# The engine library the executable links by name: libtilmo_engine.so, tilmo_engine.dll
# (MinGW would name it libtilmo_engine.dll).
function(tilmo_bundle_engine target)
    _tilmo_bundle_place(${target} ${TILMO_BUNDLE_DIR})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME tilmo_engine)
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
    endif()
endfunction()

# A native plugin library beside the executable: tilmo_<name>_plugin.dll.
function(tilmo_bundle_plugin target)
    _tilmo_bundle_place(${target} ${TILMO_BUNDLE_DIR})
    set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()

# The app code the engine loads: data/app.so on every platform.
function(tilmo_bundle_app_code target)
    _tilmo_bundle_place(${target} ${TILMO_BUNDLE_DIR}/data)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME app SUFFIX ".so")
endfunction()

# Writes <build>/bundle_layout.txt: each target and the file it builds, relative to the bundle,
# for the layout check of the Windows host's test.
function(tilmo_bundle_write_layout)
    set(lines "")
    foreach(target IN LISTS ARGN)
        string(APPEND lines "${target} $<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${TILMO_BUNDLE_DIR}>\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bundle_layout.txt CONTENT "${lines}")
endfunction()

# Qt's libraries and plugins beside the executable, for a bundle that runs where Qt is not
# installed: windeployqt, where Qt has one (Qt for Windows), after the engine is built.
function(tilmo_bundle_deploy_qt engine_target)
    if(NOT WIN32)
        return()
    endif()
    if(NOT TARGET Qt6::windeployqt)
        message(STATUS "No windeployqt: Qt's DLLs are not copied into ${TILMO_BUNDLE_DIR}")
        return()
    endif()
    # The app code's own Qt modules are named: windeployqt reads only the engine's imports.
    add_custom_command(TARGET ${engine_target} POST_BUILD
        COMMAND Qt6::windeployqt --dir ${TILMO_BUNDLE_DIR} --no-translations
            --network --websockets --multimedia --svg $<TARGET_FILE:${engine_target}>
        VERBATIM)
endfunction()
