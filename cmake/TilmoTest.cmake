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
    tilmo_precompile_headers(${name} REUSE_FROM tilmo_test_support)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
        TIMEOUT ${TILMO_TEST_TIMEOUT})
endfunction()
