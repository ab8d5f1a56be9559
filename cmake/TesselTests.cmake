# Processor tests: link the plug-in's shared code, so they test what ships.
file(GLOB TESSEL_PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/plugin/*.cpp")
if(TESSEL_PLUGIN_TEST_SOURCES)
    add_executable(TesselPluginTests ${TESSEL_PLUGIN_TEST_SOURCES})
    target_include_directories(TesselPluginTests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(TesselPluginTests PRIVATE TesselShared GTest::gtest GTest::gmock)
    gtest_discover_tests(TesselPluginTests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS plugin)
endif()

# A small VST3 host of our own: loads the built bundle the way a DAW does.
file(GLOB TESSEL_HOST_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/host/*.cpp")
if(TESSEL_HOST_TEST_SOURCES)
    juce_add_console_app(TesselHostTests PRODUCT_NAME "TesselHostTests")
    target_sources(TesselHostTests PRIVATE ${TESSEL_HOST_TEST_SOURCES})
    target_compile_definitions(TesselHostTests PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        "TESSEL_VST3_BINARY_DIR=\"$<TARGET_FILE_DIR:Tessel_VST3>\"")
    target_link_libraries(TesselHostTests PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_recommended_config_flags
        PkgConfig::TESSEL_SYSTEM_CODECS
        GTest::gtest)
    add_dependencies(TesselHostTests Tessel_VST3)
    gtest_discover_tests(TesselHostTests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS host)
endif()

# Widget tests: real components drawn into images; run under Xvfb where there
# is no display (the test script takes care of that).
file(GLOB TESSEL_UI_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/ui/*.cpp")
if(TESSEL_UI_TEST_SOURCES)
    add_executable(TesselUiTests ${TESSEL_UI_TEST_SOURCES})
    target_include_directories(TesselUiTests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(TesselUiTests PRIVATE TesselShared GTest::gtest GTest::gmock)
    gtest_discover_tests(TesselUiTests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ui)
endif()
