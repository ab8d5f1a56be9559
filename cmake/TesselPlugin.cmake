# The plug-in: one shared-code target (Tessel) that holds every source and the
# framework modules, linked by the VST3 and Standalone wrappers and by the tests.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSEL_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib fftw3f)
# The system media decoder's stand-in on Linux (MP3, .m4a and .caf).
pkg_check_modules(TESSEL_MEDIA_DECODER REQUIRED IMPORTED_TARGET
    libavformat libavcodec libswresample libavutil)

juce_add_plugin(Tessel
    PRODUCT_NAME "Ostrels Tessel"
    COMPANY_NAME "Sound Ostrel"
    BUNDLE_ID "com.soundostrel.tessel"
    VERSION "1.1.1"
    PLUGIN_MANUFACTURER_CODE Ostl
    PLUGIN_CODE Tssl
    FORMATS VST3 Standalone
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Delay Reverb
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB TESSEL_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/readers/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/vault/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/ui/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/platform/*.cpp")
# The sample-level blocks are compiled once, in tessel_dsp.
list(REMOVE_ITEM TESSEL_PLUGIN_SOURCES ${TESSEL_PROCESSOR_DSP_SOURCES})
target_sources(Tessel PRIVATE ${TESSEL_PLUGIN_SOURCES})
target_include_directories(Tessel PUBLIC "${CMAKE_SOURCE_DIR}/source")

# The header banner is drawn by a small program of ours; its output is
# committed as resources/tessel_header.png. Built only on request:
#   cmake --build build --target TesselHeaderBanner
#   build/TesselHeaderBanner_artefacts/Release/TesselHeaderBanner resources/tessel_header.png
juce_add_console_app(TesselHeaderBanner PRODUCT_NAME "TesselHeaderBanner")
set_target_properties(TesselHeaderBanner PROPERTIES EXCLUDE_FROM_ALL TRUE)
target_sources(TesselHeaderBanner PRIVATE "${CMAKE_SOURCE_DIR}/resources/HeaderBannerTool.cpp")
target_compile_definitions(TesselHeaderBanner PRIVATE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0)
target_link_libraries(TesselHeaderBanner PRIVATE
    juce::juce_graphics
    juce::juce_recommended_config_flags
    PkgConfig::TESSEL_SYSTEM_CODECS)

file(GLOB TESSEL_RESOURCE_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/*.png")
if(TESSEL_RESOURCE_FILES)
    juce_add_binary_data(TesselResources SOURCES ${TESSEL_RESOURCE_FILES})
    set_target_properties(TesselResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(Tessel PRIVATE TesselResources)
endif()

target_compile_definitions(Tessel
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        # MP3 goes through the media decoder (source/readers).
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_DSP_USE_STATIC_FFTW=1
        # Debian's framework uses the system codec and image libraries.
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        # The Standalone offers JACK (and PipeWire's JACK) beside ALSA; the
        # library is opened at run time, so nothing links against it.
        JUCE_JACK=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        # The SDK version string the factory publishes for our class.
        "kVstVersionString=\"VST 3.7.12\"")

target_link_libraries(Tessel
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        tessel_dsp
        PkgConfig::TESSEL_SYSTEM_CODECS
        PkgConfig::TESSEL_MEDIA_DECODER
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Tests and benchmarks link the shared code and need its headers and settings.
add_library(TesselShared INTERFACE)
target_link_libraries(TesselShared INTERFACE Tessel tessel_dsp PkgConfig::TESSEL_SYSTEM_CODECS
    PkgConfig::TESSEL_MEDIA_DECODER)
target_include_directories(TesselShared INTERFACE
    "${CMAKE_SOURCE_DIR}/source"
    "$<TARGET_PROPERTY:Tessel,INCLUDE_DIRECTORIES>")
target_compile_definitions(TesselShared INTERFACE
    "$<TARGET_PROPERTY:Tessel,COMPILE_DEFINITIONS>")
