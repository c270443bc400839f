# libFuzzer harnesses for what arrives from outside: the room channel's frames, the room's
# records and the protected store's file. Included with -DTILMO_FUZZ=ON under clang; run by scripts/fuzz.
set(TILMO_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)

function(tilmo_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cpp ${F_SOURCES})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(fuzz_${name} PRIVATE ${TILMO_FUZZ_FLAGS})
    target_link_options(fuzz_${name} PRIVATE ${TILMO_FUZZ_FLAGS})
    target_compile_definitions(fuzz_${name} PRIVATE QT_NO_KEYWORDS)
    target_link_libraries(fuzz_${name} PRIVATE Qt6::Core ${F_LIBS})
    set_target_properties(fuzz_${name} PROPERTIES AUTOMOC OFF
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

tilmo_add_fuzzer(socketio_decoder
    SOURCES ${CMAKE_SOURCE_DIR}/platform/socketio/socket_io_packet.cpp)
tilmo_add_fuzzer(store_file
    SOURCES ${CMAKE_SOURCE_DIR}/platform/store/store_file.cpp
            ${CMAKE_SOURCE_DIR}/platform/store/store_crypto.cpp
            ${CMAKE_SOURCE_DIR}/platform/base/failure.cpp
    LIBS OpenSSL::Crypto)
tilmo_add_fuzzer(records
    SOURCES ${CMAKE_SOURCE_DIR}/platform/base/json_text.cpp
            ${CMAKE_SOURCE_DIR}/room/state/room_event_records.cpp
            ${CMAKE_SOURCE_DIR}/room/state/chat_message.cpp
            ${CMAKE_SOURCE_DIR}/room/state/room_roles.cpp
            ${CMAKE_SOURCE_DIR}/room/state/mic_policy.cpp
    LIBS Qt6::Gui)
