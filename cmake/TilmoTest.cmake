# How long CTest lets a test program run before it counts as hung: enough for the longest on a
# machine whose cores are all busy, three times that under the sanitizers.
if(TILMO_SANITIZE)
    set(TILMO_TEST_TIMEOUT 1800)
else()
    set(TILMO_TEST_TIMEOUT 600)
endif()

# tilmo_add_qtest(<name> SOURCES <files...> [LIBS <libs...>])
# One QtTest executable per unit, registered with CTest, run offscreen.
function(tilmo_add_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE tilmo_test_support tilmo_warnings ${T_LIBS})
    add_dependencies(${name} tilmo_bundle_assets tilmo_backend_npm)
    # One test build folder for every program: Qt's test module writes it into each program as
    # a definition, and one value lets the programs share one precompiled header.
    set_target_properties(${name} PROPERTIES QT_TESTCASE_BUILDDIR ${CMAKE_BINARY_DIR}/tests)
    if(TILMO_PCH AND NOT T_LIBS)
        # Decided once the folder has added its own definitions: a program with any of its own
        # would not fit the shared header (EVAL expands the name now, not when the call runs).
        cmake_language(EVAL CODE "cmake_language(DEFER CALL tilmo_test_share_pch ${name})")
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
        TIMEOUT ${TILMO_TEST_TIMEOUT})
endfunction()

# A test program without definitions or options of its own takes the header tilmo_test_pch makes
# (tests/CMakeLists.txt): GCC takes a precompiled header only where every definition matches.
function(tilmo_test_share_pch name)
    get_target_property(defs ${name} COMPILE_DEFINITIONS)
    get_target_property(opts ${name} COMPILE_OPTIONS)
    get_target_property(shared_opts tilmo_test_pch COMPILE_OPTIONS)
    if(NOT defs AND "${opts}" STREQUAL "${shared_opts}")
        tilmo_precompile_headers(${name} REUSE_FROM tilmo_test_pch)
    endif()
endfunction()

# A program that shows windows on a private X server: under the sanitizers the X keyboard
# library's strndup of a reply's names reads up to the length it is given, past the end of the
# reply, which the strict string checks report although the copy stops at the name's end.
function(tilmo_test_uses_x11 name)
    if(TILMO_SANITIZE)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
            "ASAN_OPTIONS=string_append::strict_string_checks=0")
    endif()
endfunction()
