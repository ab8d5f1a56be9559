# One GoogleTest executable per folder of tests/ that links the plug-in's
# shared code, so the tests check what ships; its tests carry the label.
function(tessel_add_shared_code_tests target folder label)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp")
    if(sources)
        add_executable(${target} ${sources})
        target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
        target_link_libraries(${target} PRIVATE TesselShared GTest::gtest GTest::gmock)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ${label})
    endif()
endfunction()

# Processor tests.
tessel_add_shared_code_tests(TesselPluginTests plugin plugin)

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
tessel_add_shared_code_tests(TesselUiTests ui ui)

# Editor tests: the plug-in window with a prepared processor behind it; run
# under Xvfb where there is no display.
tessel_add_shared_code_tests(TesselEditorTests editor editor)
# The editor's import tests drop the hostile files of the loader's tests.
target_sources(TesselEditorTests PRIVATE "${CMAKE_SOURCE_DIR}/tests/plugin/HostileAudioFixtures.cpp")

# Pictures of both pages at the design, smallest and largest sizes, written
# into the build folder for a look by eye (not a test):
#   build/tests/TesselEditorScreenshots build/screenshots
add_executable(TesselEditorScreenshots "${CMAKE_SOURCE_DIR}/tests/screenshots/EditorScreenshots.cpp")
target_include_directories(TesselEditorScreenshots PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(TesselEditorScreenshots PRIVATE TesselShared)
