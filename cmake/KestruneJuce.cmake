# JUCE's modules are compiled once into kestrune_juce; every target of ours links it, so a
# further plug-in or tool does not compile the framework again.

add_library(kestrune_juce STATIC)

target_link_libraries(kestrune_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(kestrune_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set_target_properties(kestrune_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Re-export what the module sources were compiled with, so our code sees the same configuration.
target_compile_definitions(kestrune_juce INTERFACE
    $<TARGET_PROPERTY:kestrune_juce,COMPILE_DEFINITIONS>)
target_include_directories(kestrune_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:kestrune_juce,INCLUDE_DIRECTORIES>)
