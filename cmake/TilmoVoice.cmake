# The voice client: LiveKit signalling (protobuf messages made from the @livekit/protocol npm
# package at build time) and WebRTC audio through GStreamer. Without GStreamer's WebRTC, libnice
# or protobuf the build goes on with a voice client that reports voice as unavailable.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TILMO_VOICE_DEPS IMPORTED_TARGET
    gstreamer-1.0 gstreamer-sdp-1.0 gstreamer-webrtc-1.0 gstreamer-webrtc-nice-1.0 nice protobuf-lite)
find_program(TILMO_PROTOC protoc)
find_program(TILMO_VOICE_NPM npm)
find_program(TILMO_VOICE_NODE node)

if(TILMO_VOICE_DEPS_FOUND AND TILMO_PROTOC AND TILMO_VOICE_NPM AND TILMO_VOICE_NODE)
    set(TILMO_HAVE_LIVEKIT ON)
    # Where the system's GStreamer plugins are: the voice client links to the few it uses.
    pkg_get_variable(TILMO_GST_PLUGIN_DIR gstreamer-1.0 pluginsdir)
else()
    set(TILMO_HAVE_LIVEKIT OFF)
    message(STATUS "Voice client: GStreamer WebRTC, libnice, protobuf or node missing; voice stays unavailable")
    list(FILTER TILMO_CORE_SOURCES EXCLUDE REGEX ".*/platform/voice/livekit/.*")
endif()

function(tilmo_add_voice target)
    if(NOT TILMO_HAVE_LIVEKIT)
        return()
    endif()
    set(proto_dir ${CMAKE_SOURCE_DIR}/platform/voice/protocol)
    set(gen_dir ${CMAKE_BINARY_DIR}/generated/livekit)
    add_custom_command(OUTPUT ${proto_dir}/node_modules/.tilmo-stamp
        COMMAND ${TILMO_VOICE_NPM} ci --no-audit --no-fund --loglevel=error
        COMMAND ${CMAKE_COMMAND} -E touch ${proto_dir}/node_modules/.tilmo-stamp
        WORKING_DIRECTORY ${proto_dir}
        DEPENDS ${proto_dir}/package-lock.json VERBATIM)
    add_custom_command(OUTPUT ${gen_dir}/livekit_signal.pb.cc ${gen_dir}/livekit_signal.pb.h
        COMMAND ${CMAKE_COMMAND} -E make_directory ${gen_dir}
        COMMAND ${TILMO_VOICE_NODE} ${proto_dir}/make_proto.mjs ${gen_dir}/livekit_signal.proto
        COMMAND ${TILMO_PROTOC} -I${gen_dir} --cpp_out=${gen_dir} ${gen_dir}/livekit_signal.proto
        WORKING_DIRECTORY ${proto_dir}
        DEPENDS ${proto_dir}/make_proto.mjs ${proto_dir}/node_modules/.tilmo-stamp VERBATIM)
    # Generated code: not held to our warnings.
    add_library(tilmo_livekit_proto STATIC ${gen_dir}/livekit_signal.pb.cc)
    target_include_directories(tilmo_livekit_proto PUBLIC ${gen_dir})
    target_link_libraries(tilmo_livekit_proto PUBLIC PkgConfig::TILMO_VOICE_DEPS)
    set_target_properties(tilmo_livekit_proto PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(TILMO_SANITIZE)
        # The undefined-behaviour checks of a megabyte of generated code take a quarter of an hour
        # to compile, and everything else waits for it; the address checks stay.
        set_source_files_properties(${gen_dir}/livekit_signal.pb.cc PROPERTIES
            COMPILE_OPTIONS -fno-sanitize=undefined)
    endif()
    # Private: only the voice sources see GStreamer and protobuf headers.
    target_link_libraries(${target} PRIVATE tilmo_livekit_proto PkgConfig::TILMO_VOICE_DEPS)
    target_compile_definitions(${target} PRIVATE TILMO_HAVE_LIVEKIT=1)
    set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/voice/livekit/gst_peer.cpp APPEND PROPERTY
        COMPILE_DEFINITIONS TILMO_GST_PLUGIN_DIR="${TILMO_GST_PLUGIN_DIR}")
endfunction()
