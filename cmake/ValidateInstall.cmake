# Installs the build into a scratch DESTDIR and checks what lands there: the
# program has no RUNPATH and no debug info, the desktop entry and the
# AppStream data pass their validators, every file the
# entry and the data name is installed, and the release notes know the
# project's version.
file(REMOVE_RECURSE "${DESTDIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${DESTDIR}"
                        "${CMAKE_COMMAND}" --install "${BUILD}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "install into ${DESTDIR} failed")
endif()
set(root "${DESTDIR}${PREFIX}")

set(desktop "${root}/share/applications/fendral.desktop")
set(metainfo "${root}/share/metainfo/io.github.fendral.Fendral.metainfo.xml")
set(wanted "${desktop}" "${metainfo}" "${root}/share/icons/hicolor/32x32/apps/fendral.png"
    "${root}/share/icons/hicolor/scalable/apps/fendral.svg" "${root}/share/man/man1/fendral.1.gz"
    "${root}/share/doc/fendral/copyright" "${root}/share/doc/fendral/changelog.gz")
if(EXPECT_PROGRAM)
    list(APPEND wanted "${root}/bin/fendral")
endif()
foreach(f IN LISTS wanted)
    if(NOT EXISTS "${f}")
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()

# The installed program carries no RUNPATH and no debug info.
if(EXPECT_PROGRAM)
    execute_process(COMMAND "${READELF}" --dynamic --section-headers "${root}/bin/fendral"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE elf ERROR_VARIABLE elf)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf cannot read ${root}/bin/fendral: ${elf}")
    endif()
    string(REGEX MATCH "\\((RUNPATH|RPATH)\\)[^\n]*" path "${elf}")
    if(path)
        message(FATAL_ERROR "the installed program has a search path: ${path}")
    endif()
    if(elf MATCHES "\\.debug_info")
        message(FATAL_ERROR "the installed program carries debug info")
    endif()
endif()

execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "desktop-file-validate: ${out}")
# It prints nothing for a clean file; hints and warnings count as faults here.
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate rejects ${desktop}")
endif()

execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --explain "${metainfo}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "appstreamcli validate: ${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli rejects ${metainfo}")
endif()

# The entry's Exec and Icon, and the data's launchable, point at installed files.
file(STRINGS "${desktop}" exec REGEX "^Exec=")
file(STRINGS "${desktop}" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=fendral" OR NOT icon STREQUAL "Icon=fendral")
    message(FATAL_ERROR "the entry must start fendral with the fendral icon: ${exec} ${icon}")
endif()
file(READ "${metainfo}" data)
if(NOT data MATCHES "<launchable type=\"desktop-id\">fendral.desktop</launchable>")
    message(FATAL_ERROR "the AppStream data does not launch fendral.desktop")
endif()

# A new version comes with its release notes.
if(NOT data MATCHES "<release version=\"${VERSION}\"")
    message(FATAL_ERROR "the AppStream data has no <release> for ${VERSION}")
endif()
file(READ "${CMAKE_CURRENT_LIST_DIR}/../data/changelog" changelog LIMIT 200)
if(NOT changelog MATCHES "^fendral \\(${VERSION}\\) ")
    message(FATAL_ERROR "data/changelog does not start with version ${VERSION}")
endif()
