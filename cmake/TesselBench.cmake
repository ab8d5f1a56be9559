# Benchmarks that need the plug-in's shared code. Included by bench/CMakeLists.txt.

# The live preverb against zita-convolver (a benchmark-only dependency:
# libzita-convolver-dev).
find_library(ZITA_CONVOLVER zita-convolver)
find_path(ZITA_CONVOLVER_INCLUDE zita-convolver.h)
if(ZITA_CONVOLVER AND ZITA_CONVOLVER_INCLUDE)
    add_executable(TesselLiveBench "${CMAKE_SOURCE_DIR}/bench/LiveBench.cpp")
    target_include_directories(TesselLiveBench PRIVATE "${ZITA_CONVOLVER_INCLUDE}")
    target_link_libraries(TesselLiveBench PRIVATE TesselShared "${ZITA_CONVOLVER}")
else()
    message(STATUS "zita-convolver not found: TesselLiveBench is not built")
endif()

# Print render speed: request to printDone per tail type, as a multiple of real time.
add_executable(TesselPrintBench "${CMAKE_SOURCE_DIR}/bench/PrintBench.cpp")
target_link_libraries(TesselPrintBench PRIVATE TesselShared)

# What loading one hostile input costs (time with /usr/bin/time for memory);
# the inputs are written by the program itself from the tests' fixtures.
add_executable(TesselLoadProbe "${CMAKE_SOURCE_DIR}/bench/LoadProbe.cpp"
    "${CMAKE_SOURCE_DIR}/tests/plugin/HostileAudioFixtures.cpp"
    "${CMAKE_SOURCE_DIR}/tests/plugin/MediaFixture.cpp")
target_include_directories(TesselLoadProbe PRIVATE "${CMAKE_SOURCE_DIR}/tests/plugin")
target_link_libraries(TesselLoadProbe PRIVATE TesselShared)

# One hash of what every reader decodes from the tests' fixtures, to compare
# two builds.
add_executable(TesselReaderHash "${CMAKE_SOURCE_DIR}/bench/ReaderHash.cpp"
    "${CMAKE_SOURCE_DIR}/tests/plugin/HostileAudioFixtures.cpp"
    "${CMAKE_SOURCE_DIR}/tests/plugin/MediaFixture.cpp")
target_include_directories(TesselReaderHash PRIVATE "${CMAKE_SOURCE_DIR}/tests/plugin")
target_link_libraries(TesselReaderHash PRIVATE TesselShared)

# How long deleting the plug-in takes while each kind of background work runs.
add_executable(TesselTeardownBench "${CMAKE_SOURCE_DIR}/bench/TeardownBench.cpp")
target_include_directories(TesselTeardownBench PRIVATE "${CMAKE_SOURCE_DIR}/tests/plugin")
target_link_libraries(TesselTeardownBench PRIVATE TesselShared)

# The longest stall of the window's message thread while Create Swell renders
# from a 60 s region (run under Xvfb where there is no display).
add_executable(TesselWindowStallBench "${CMAKE_SOURCE_DIR}/bench/WindowStallBench.cpp")
target_link_libraries(TesselWindowStallBench PRIVATE TesselShared)

# One hash per tail type and factory preset of the swell a render makes, to
# compare two builds.
add_executable(TesselSwellHash "${CMAKE_SOURCE_DIR}/bench/SwellHash.cpp")
target_include_directories(TesselSwellHash PRIVATE "${CMAKE_SOURCE_DIR}/tests/plugin")
target_link_libraries(TesselSwellHash PRIVATE TesselShared)
