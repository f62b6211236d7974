# spdlog and fmt for a build for another system: the build machine's headers
# (Debian's libspdlog-dev and libfmt-dev), used header-only. Only their two
# folders are put on the include path, never the build machine's /usr/include.
set(THIRD_PARTY_INCLUDE ${PROJECT_BINARY_DIR}/third-party/include)
foreach(library spdlog fmt)
    if(NOT EXISTS /usr/include/${library})
        message(FATAL_ERROR "/usr/include/${library} is missing (on Debian: apt-get install libspdlog-dev)")
    endif()
    file(MAKE_DIRECTORY ${THIRD_PARTY_INCLUDE})
    file(CREATE_LINK /usr/include/${library} ${THIRD_PARTY_INCLUDE}/${library} SYMBOLIC)
endforeach()
add_library(spdlog_header_only INTERFACE)
target_include_directories(spdlog_header_only SYSTEM INTERFACE ${THIRD_PARTY_INCLUDE})
target_compile_definitions(spdlog_header_only INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
add_library(spdlog::spdlog ALIAS spdlog_header_only)
