# Built-in assets, the engine's Unicode data file and the bundled fonts, laid out under data/.

file(GLOB_RECURSE TILMO_ASSET_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/assets
    ${CMAKE_SOURCE_DIR}/assets/*)
list(FILTER TILMO_ASSET_FILES EXCLUDE REGEX "^(tools|fonts)/")
set(TILMO_ASSET_OUTPUTS)
foreach(rel IN LISTS TILMO_ASSET_FILES)
    set(out ${TILMO_ASSET_DIR}/${rel})
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/${rel} ${out}
        DEPENDS ${CMAKE_SOURCE_DIR}/assets/${rel} VERBATIM)
    list(APPEND TILMO_ASSET_OUTPUTS ${out})
endforeach()

add_custom_command(OUTPUT ${TILMO_DATA_DIR}/icudtl.dat
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/platform/engine/icudtl.dat
            ${TILMO_DATA_DIR}/icudtl.dat
    DEPENDS ${CMAKE_SOURCE_DIR}/platform/engine/icudtl.dat VERBATIM)

# Fonts: the npm packages are fetched with the lockfile, then each weight's subsets
# (Arabic, Latin, Latin-ext) are merged into one file so Qt sees one complete family.
find_program(TILMO_NPM npm REQUIRED)
find_program(TILMO_FONT_PYTHON python3 HINTS /usr/bin NO_DEFAULT_PATH)
if(NOT TILMO_FONT_PYTHON)
    find_program(TILMO_FONT_PYTHON python3 REQUIRED)
endif()
execute_process(COMMAND ${TILMO_FONT_PYTHON} -c "import fontTools" RESULT_VARIABLE _ft_rc
    OUTPUT_QUIET ERROR_QUIET)
if(NOT _ft_rc EQUAL 0)
    message(FATAL_ERROR "python3 with fontTools is needed to bundle the fonts (apt-get install python3-fonttools)")
endif()

set(TILMO_FONT_NPM_DIR ${CMAKE_BINARY_DIR}/fonts-npm)
configure_file(${CMAKE_SOURCE_DIR}/assets/fonts/package.json ${TILMO_FONT_NPM_DIR}/package.json COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/assets/fonts/package-lock.json ${TILMO_FONT_NPM_DIR}/package-lock.json COPYONLY)
add_custom_command(OUTPUT ${TILMO_FONT_NPM_DIR}/node_modules/.tilmo-stamp
    COMMAND ${TILMO_NPM} ci --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${TILMO_FONT_NPM_DIR}/node_modules/.tilmo-stamp
    WORKING_DIRECTORY ${TILMO_FONT_NPM_DIR}
    DEPENDS ${TILMO_FONT_NPM_DIR}/package-lock.json VERBATIM)
set(TILMO_FONT_STAMP ${TILMO_ASSET_DIR}/fonts/.stamp)
add_custom_command(OUTPUT ${TILMO_FONT_STAMP}
    COMMAND ${TILMO_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/assets/fonts/merge_fonts.py
            ${TILMO_FONT_NPM_DIR}/node_modules/@fontsource ${TILMO_ASSET_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E touch ${TILMO_FONT_STAMP}
    DEPENDS ${TILMO_FONT_NPM_DIR}/node_modules/.tilmo-stamp ${CMAKE_SOURCE_DIR}/assets/fonts/merge_fonts.py
    VERBATIM)

add_custom_target(tilmo_bundle_assets ALL
    DEPENDS ${TILMO_ASSET_OUTPUTS} ${TILMO_DATA_DIR}/icudtl.dat ${TILMO_FONT_STAMP})
