# The Debian package (cpack -G DEB in the build folder), made to pass
# lintian: stripped programs, a compressed manual page and changelog, a
# machine-readable copyright file, and a description that says what the
# program is for.

# The Debian package must name a maintainer with a mail address. The project
# has none to give, so by default the address is one in the reserved
# .invalid domain, which can never reach anyone or belong to anyone; whoever
# publishes the package sets theirs.
set(KESTO_PACKAGE_MAINTAINER "Kesto Soft team <no-address@kestosoft.invalid>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
set(CPACK_PACKAGE_CONTACT "${KESTO_PACKAGE_MAINTAINER}")

set(kesto_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kesto-orvelle)
set(kesto_packaging_dir ${CMAKE_BINARY_DIR}/packaging)

# Debian compresses manual pages and changelogs with gzip -9n: no name and
# no time stamp inside, so the package is the same from build to build.
find_program(KESTO_GZIP gzip REQUIRED)
function(kesto_gzip_for_package source output)
    get_filename_component(name ${output} NAME_WLE)
    configure_file(${source} ${kesto_packaging_dir}/${name} @ONLY)
    add_custom_command(OUTPUT ${output}
        COMMAND ${KESTO_GZIP} -9nc ${kesto_packaging_dir}/${name} > ${output}
        DEPENDS ${kesto_packaging_dir}/${name} ${source}
        VERBATIM)
endfunction()

kesto_gzip_for_package(${PROJECT_SOURCE_DIR}/data/kesto-orvelle.1
    ${kesto_packaging_dir}/kesto-orvelle.1.gz)
kesto_gzip_for_package(${PROJECT_SOURCE_DIR}/data/debian/changelog
    ${kesto_packaging_dir}/changelog.gz)
add_custom_target(kesto_packaging_files ALL
    DEPENDS ${kesto_packaging_dir}/kesto-orvelle.1.gz ${kesto_packaging_dir}/changelog.gz)

install(FILES ${kesto_packaging_dir}/kesto-orvelle.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kesto_packaging_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/data/debian/copyright
    DESTINATION ${kesto_doc_dir})

set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Plugins Qt loads at run time, which no library dependency names: the
# desktop's window system. (libxcb, for the system-wide key, is found by
# the shared-library dependencies.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The Wayland platform, so that on a Wayland desktop the program runs there
# natively rather than through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")
set(CPACK_PACKAGE_DESCRIPTION
    "Kesto Orvelle shows the machine's total and available physical memory and,
on request, frees physical memory: it briefly claims a zero-filled buffer as
large as all available memory, releases it, and reports the megabytes of
available memory gained. Cleans are started by hand from its window, run
automatically as a series of passes, or made from the command line
(kesto-orvelle --clean) by scripts, cron jobs and systemd timers.")
