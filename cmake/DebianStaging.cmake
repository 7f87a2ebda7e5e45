# Run by CPack on the staged install, before it is packed, for what Debian wants beyond a plain
# install: the copyright file and the changelog in /usr/share/doc/quaddle, man pages and changelog
# compressed with gzip -9n (no name and no time inside, so the package is reproducible), and
# programs without the notes that CPack's plain strip leaves, as dh_strip does.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Failed: ${ARGN}")
    endif()
endfunction()

# file(COPY), not file(INSTALL): CPack sets DESTDIR, which file(INSTALL) would add once more.
file(COPY ${CPACK_QUADDLE_DIST_DIR}/copyright ${CPACK_QUADDLE_DIST_DIR}/changelog
     DESTINATION ${doc} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)

file(GLOB_RECURSE man_pages ${usr}/share/man/*)
foreach(file IN LISTS man_pages ITEMS ${doc}/changelog)
    run(gzip -9nf ${file})
endforeach()

file(GLOB programs ${usr}/bin/*)
foreach(program IN LISTS programs)
    run(${CPACK_QUADDLE_STRIP} --remove-section=.comment --remove-section=.note ${program})
endforeach()
