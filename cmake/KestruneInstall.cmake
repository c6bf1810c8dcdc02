# `cmake --install` lays the plug-ins out where Linux hosts scan (lib/vst3, lib/lv2, lib/clap), with the
# Standalone apps and the render tool in bin and the factory presets where the preset menu and
# VST3 hosts find system-wide ones; `cpack -G DEB` in the build folder packages the same tree for /usr.

include(GNUInstallDirs)

set(KESTRUNE_PACKAGE_NAME kestrune-plugins)
set(KESTRUNE_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/${KESTRUNE_PACKAGE_NAME}")

get_property(KESTRUNE_PLUGINS GLOBAL PROPERTY KESTRUNE_PLUGINS)
foreach(plugin ${KESTRUNE_PLUGINS})
    if(TARGET ${plugin}_VST3)
        install(TARGETS ${plugin}_VST3
            LIBRARY DESTINATION "lib/vst3/${plugin}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
        # VST3 hosts list the factory presets from the system's VST3 preset folder.
        install(DIRECTORY "${KESTRUNE_VST3_PRESET_DIR}/${plugin}/"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Kestrune Audio/${plugin}"
            FILES_MATCHING PATTERN "*.vstpreset")
    endif()

    if(TARGET ${plugin}_LV2)
        # The Turtle files are written after linking, so they are picked up from the bundle.
        set(lv2 "lib/lv2/${plugin}.lv2")
        install(TARGETS ${plugin}_LV2 LIBRARY DESTINATION "${lv2}")
        install(DIRECTORY "$<TARGET_FILE_DIR:${plugin}_LV2>/" DESTINATION "${lv2}" FILES_MATCHING PATTERN "*.ttl")
    endif()

    if(TARGET ${plugin}_CLAP)
        install(TARGETS ${plugin}_CLAP LIBRARY DESTINATION "lib/clap")
    endif()

    if(TARGET ${plugin}_Standalone)
        string(TOLOWER "${plugin}" lower)
        string(REPLACE "kestrune" "kestrune-" id "${lower}")
        install(TARGETS ${plugin}_Standalone RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
        install(FILES "${CMAKE_SOURCE_DIR}/host/linux/${id}.desktop"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
        install(FILES "${CMAKE_SOURCE_DIR}/host/linux/${id}.svg"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
    endif()

    install(DIRECTORY "${CMAKE_SOURCE_DIR}/presets/factory/${plugin}/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/Kestrune Audio/${plugin}/Presets/Factory"
        FILES_MATCHING PATTERN "*.kpreset")
endforeach()

install(TARGETS kestrune-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Debian looks for the copyright summary and a compressed changelog beside the licence texts, and
# for compressed manual pages.
function(kestrune_gzip source output)
    execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${output}" COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

set(changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
kestrune_gzip("${CMAKE_SOURCE_DIR}/host/linux/changelog" "${changelog}")
foreach(page ${KESTRUNE_PLUGINS} kestrune-render)
    kestrune_gzip("${CMAKE_SOURCE_DIR}/host/linux/${page}.1" "${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz")
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/shared/ui/LeagueSpartanSemiBold-OFL.txt"
    "${CMAKE_SOURCE_DIR}/host/linux/copyright" "${changelog}"
    DESTINATION "${KESTRUNE_DOC_DIR}")

# --- Debian package ------------------------------------------------------------------------------
# One package holds both plug-ins: they share the render tool, the preset layout and most of their
# code, and together they are smaller than one of the -dev packages they build from.

set(CPACK_PACKAGE_NAME "${KESTRUNE_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${KESTRUNE_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${KESTRUNE_VENDOR} <${KESTRUNE_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "modulation and delay/reverb audio plug-ins (LV2, VST3, CLAP)")
set(CPACK_PACKAGE_DESCRIPTION
    "Two audio effects as LV2, VST3 and CLAP plug-ins and as standalone\n"
    "applications: KestruneDriftloom, a modulation effect with eleven modes\n"
    "(barber-pole and through-zero flanging, doubler, ensembles), and\n"
    "KestruneGloamdeep, a delay and reverb with twenty-one networks. Includes\n"
    "their factory presets and kestrune-render, which runs either effect over\n"
    "a WAV file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTRUNE_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_GENERATOR DEB)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/KestruneDebNoLdconfig.cmake")
include(CPack)
