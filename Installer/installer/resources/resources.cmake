# The compiled-in resource collection "installer" (Q_INIT_RESOURCE(installer)).
#
# Three inputs make up the one collection: the hand-written files listed in
# installer.qrc, the translation catalogue compiled by lrelease, and the skin's
# bitmaps (each also as an @2x variant) and icon, which the skin-artwork
# program paints at build time and lists in artwork.qrc beside them. It reads
# the sizes and colours the bitmaps share with the windows from the style
# sheet and the main window's form.

set(RESOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/installer/resources)
set(ARTWORK_DIR ${CMAKE_CURRENT_BINARY_DIR}/artwork)

# The painter runs during the build, so it is a program of the build machine:
# built here, or, when the installer is built for another system, as a
# project of its own with the build machine's compiler and Qt.
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(HOST_ARTWORK_DIR ${CMAKE_CURRENT_BINARY_DIR}/host-artwork)
    set(SKIN_PAINTER ${HOST_ARTWORK_DIR}/bin/skin-artwork)
    ExternalProject_Add(host-skin-artwork
        SOURCE_DIR ${RESOURCE_DIR}/artwork
        BINARY_DIR ${HOST_ARTWORK_DIR}/build
        INSTALL_DIR ${HOST_ARTWORK_DIR}
        CMAKE_ARGS -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_BUILD_TYPE=Release
                   -DCMAKE_CXX_COMPILER=c++
        BUILD_BYPRODUCTS ${SKIN_PAINTER}
        BUILD_ALWAYS ON
    )
    set(SKIN_PAINTER_TARGET host-skin-artwork)
else()
    add_subdirectory(${RESOURCE_DIR}/artwork ${CMAKE_CURRENT_BINARY_DIR}/artwork-build)
    set(SKIN_PAINTER $<TARGET_FILE:skin-artwork>)
    set(SKIN_PAINTER_TARGET skin-artwork)
endif()

# Where the painter reads the sizes and colours it shares with the windows.
set(SKIN_SOURCES ${RESOURCE_DIR}/def.css ${CMAKE_CURRENT_SOURCE_DIR}/installer/mainwindow.ui)

# The painter needs no display, and fontconfig may write a cache: both are kept
# inside the build tree. In a sanitizer build, the offscreen platform plugin's
# screen object is never freed; leak detection would fail the build on it.
set(ARTWORK_HOME ${CMAKE_CURRENT_BINARY_DIR}/artwork-home)
file(MAKE_DIRECTORY ${ARTWORK_HOME}/runtime)
file(CHMOD ${ARTWORK_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
add_custom_command(
    OUTPUT ${ARTWORK_DIR}/artwork.qrc
    COMMAND ${CMAKE_COMMAND} -E env
            QT_QPA_PLATFORM=offscreen HOME=${ARTWORK_HOME} TMPDIR=${ARTWORK_HOME}
            XDG_RUNTIME_DIR=${ARTWORK_HOME}/runtime
            XDG_CACHE_HOME=${ARTWORK_HOME}/cache XDG_CONFIG_HOME=${ARTWORK_HOME}/config
            XDG_DATA_HOME=${ARTWORK_HOME}/data ASAN_OPTIONS=detect_leaks=0
            ${SKIN_PAINTER} ${ARTWORK_DIR} ${SKIN_SOURCES}
    DEPENDS ${SKIN_PAINTER_TARGET} ${SKIN_SOURCES}
    COMMENT "Painting the installer's skin"
    VERBATIM
)

qt5_add_translation(TRANSLATION_QM ${RESOURCE_DIR}/zh_CN.ts)
# The toolkit's own Chinese catalogue (the folder chooser, context menus),
# from Debian's qttranslations5-l10n, goes into the executable beside ours.
# A Qt built for another system carries no catalogues: Debian's, of the same
# Qt version, serve it too.
if(CMAKE_CROSSCOMPILING)
    set(QT_TRANSLATIONS_DIR /usr/share/qt5/translations)
else()
    get_target_property(QMAKE_EXECUTABLE Qt5::qmake IMPORTED_LOCATION)
    execute_process(COMMAND ${QMAKE_EXECUTABLE} -query QT_INSTALL_TRANSLATIONS
                    OUTPUT_VARIABLE QT_TRANSLATIONS_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(TOOLKIT_QM ${QT_TRANSLATIONS_DIR}/qtbase_zh_CN.qm)
if(NOT EXISTS ${TOOLKIT_QM})
    message(FATAL_ERROR "${TOOLKIT_QM} is missing (on Debian: apt-get install qttranslations5-l10n)")
endif()
set(TRANSLATIONS_QRC ${CMAKE_CURRENT_BINARY_DIR}/translations.qrc)
file(CONFIGURE OUTPUT ${TRANSLATIONS_QRC} CONTENT [[
<!DOCTYPE RCC>
<RCC version="1.0">
<qresource prefix="/">
    <file alias="zh_CN.qm">@TRANSLATION_QM@</file>
    <file alias="qtbase_zh_CN.qm">@TOOLKIT_QM@</file>
</qresource>
</RCC>
]] @ONLY)

set(RESOURCE_QRC ${RESOURCE_DIR}/installer.qrc ${TRANSLATIONS_QRC} ${ARTWORK_DIR}/artwork.qrc)
set(RESOURCE_CPP ${CMAKE_CURRENT_BINARY_DIR}/qrc_installer.cpp)
add_custom_command(
    OUTPUT ${RESOURCE_CPP}
    COMMAND Qt5::rcc --name installer --output ${RESOURCE_CPP} ${RESOURCE_QRC}
    DEPENDS ${RESOURCE_QRC} ${TRANSLATION_QM} ${TOOLKIT_QM}
            ${RESOURCE_DIR}/def.css ${RESOURCE_DIR}/agreements.txt
    COMMENT "Compiling the installer's resources"
    VERBATIM
)

set(RESOURCE_SOURCES
    ${RESOURCE_CPP}
    installer/appfont.cpp installer/appfont.h
)

# Brings the catalogue's source in step with the texts of the sources and the
# forms: cmake --build build --target lupdate. New texts arrive untranslated;
# translations of texts that are gone are dropped.
set(LUPDATE_ARGUMENTS -locations none -no-obsolete -no-ui-lines ${CMAKE_CURRENT_SOURCE_DIR})
add_custom_target(lupdate
    COMMAND Qt5::lupdate ${LUPDATE_ARGUMENTS} -ts ${RESOURCE_DIR}/zh_CN.ts
    COMMENT "Updating zh_CN.ts from the sources"
    VERBATIM
)
# For the test that the catalogue is in step.
set(INSTALLER_CATALOGUE ${RESOURCE_DIR}/zh_CN.ts PARENT_SCOPE)
set(INSTALLER_LUPDATE_ARGUMENTS ${LUPDATE_ARGUMENTS} PARENT_SCOPE)
