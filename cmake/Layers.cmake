# The installer's libraries form layers: a library may include the headers of
# the layers below it, never those above. Every header is included by its path
# below Installer/ ("platform/...", "installer/...", "utilities.h"), so one
# include root serves all libraries; what a library may reach is checked on
# every build by installer_enforce_layer().

set(INSTALLER_LAYER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckLayer.cmake)

# installer_enforce_layer(<library> [<library below> ...]): fails the build of
# <library> when one of its sources includes a header of the installer that
# belongs neither to it nor to a library named after it.
function(installer_enforce_layer library)
    set(root ${PROJECT_SOURCE_DIR}/Installer)
    file(GLOB_RECURSE all_headers RELATIVE ${root} ${root}/*.h)
    set(allowed)
    foreach(owner ${library} ${ARGN})
        get_target_property(owner_sources ${owner} SOURCES)
        get_target_property(owner_dir ${owner} SOURCE_DIR)
        foreach(source ${owner_sources})
            if(source MATCHES "\\.h$")
                get_filename_component(source ${source} ABSOLUTE BASE_DIR ${owner_dir})
                file(RELATIVE_PATH source ${root} ${source})
                list(APPEND allowed ${source})
            endif()
        endforeach()
    endforeach()
    set(forbidden ${all_headers})
    list(REMOVE_ITEM forbidden ${allowed})

    get_target_property(sources ${library} SOURCES)
    get_target_property(library_dir ${library} SOURCE_DIR)
    set(checked)
    foreach(source ${sources})
        if(source MATCHES "\\.(h|cpp)$")
            get_filename_component(source ${source} ABSOLUTE BASE_DIR ${library_dir})
            list(APPEND checked ${source})
        endif()
    endforeach()

    set(layer_file ${CMAKE_CURRENT_BINARY_DIR}/${library}-layer.cmake)
    file(CONFIGURE OUTPUT ${layer_file} CONTENT [[
set(LIBRARY "@library@")
set(SOURCES "@checked@")
set(ROOT "@root@")
set(ALL_HEADERS "@all_headers@")
set(FORBIDDEN "@forbidden@")
set(BELOW "@ARGN@")
]] @ONLY)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${library}-layer.stamp)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLAYER_FILE=${layer_file} -P ${INSTALLER_LAYER_SCRIPT}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${checked} ${layer_file} ${INSTALLER_LAYER_SCRIPT}
        COMMENT "Checking what ${library} includes"
        VERBATIM
    )
    add_custom_target(${library}_layer DEPENDS ${stamp})
    add_dependencies(${library} ${library}_layer)
endfunction()
