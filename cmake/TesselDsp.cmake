# Plain DSP library: effect engines with their shared blocks (the pitch shifter
# among them) and the processor's sample-level filters and width stage. No
# framework headers, so engines stay testable without the plug-in.
file(GLOB TESSEL_ENGINE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/engines/*.cpp")

# Sample-level blocks that live with the processor but know nothing of it.
set(TESSEL_PROCESSOR_DSP_NAMES
    FilterStage
    WidthStage)
set(TESSEL_PROCESSOR_DSP_SOURCES "")
foreach(name IN LISTS TESSEL_PROCESSOR_DSP_NAMES)
    if(EXISTS "${CMAKE_SOURCE_DIR}/source/processor/${name}.cpp")
        list(APPEND TESSEL_PROCESSOR_DSP_SOURCES "${CMAKE_SOURCE_DIR}/source/processor/${name}.cpp")
    endif()
endforeach()

add_library(tessel_dsp STATIC ${TESSEL_ENGINE_SOURCES} ${TESSEL_PROCESSOR_DSP_SOURCES})
target_include_directories(tessel_dsp PUBLIC "${CMAKE_SOURCE_DIR}/source")
target_compile_features(tessel_dsp PUBLIC cxx_std_17)
target_compile_options(tessel_dsp PRIVATE -Wall -Wextra)
