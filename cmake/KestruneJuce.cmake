# JUCE's modules are compiled once into a static library that every target of ours links, so a
# further plug-in or tool does not compile the framework again. The plug-ins and tools use
# kestrune_juce; the host tests use kestrune_juce_host, which can also load plug-ins.

function(kestrune_add_juce_library target)
    cmake_parse_arguments(ARG "HOSTING" "" "" ${ARGN})

    add_library(${target} STATIC)

    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_audio_devices
            juce::juce_gui_extra
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PUBLIC
            juce::juce_recommended_config_flags)

    target_compile_definitions(${target}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_USE_MP3AUDIOFORMAT=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_STRICT_REFCOUNTEDPOINTER=1)

    # A report in JUCE's own code can only be suppressed by name (tests/sanitize/ubsan.supp) when its
    # check may recover; one not suppressed still stops the program (halt_on_error). Ours never recover.
    if(KESTRUNE_SANITIZE MATCHES "undefined")
        target_compile_options(${target} PRIVATE -fsanitize-recover=undefined)
    endif()
    # Instrumented at -O1 the framework alone takes most of a sanitizer build's time; at -O0 it is just
    # as instrumented in about a third of that. Our own code keeps the build type's optimisation.
    if(KESTRUNE_SANITIZE MATCHES "address|undefined")
        target_compile_options(${target} PRIVATE -O0)
    endif()

    if(ARG_HOSTING)
        target_compile_definitions(${target} PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
    endif()

    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    # Re-export what the module sources were compiled with, so our code sees the same configuration.
    target_compile_definitions(${target} INTERFACE
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
endfunction()

kestrune_add_juce_library(kestrune_juce)
