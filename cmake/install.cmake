# What `cmake --install BUILD --prefix P` puts where, in three parts that the Debian packages
# follow (scripts/package):
#
#   runtime      lib/liblookups.so.X.Y.Z and its SONAME link liblookups.so.X; the platform
#                libraries that a Linux host links with, libcscape, libdirvault, libkeyshelf and
#                libhostkit (.so.X.Y.Z, .so.X), and beside them the modules they load when needed,
#                the store's PostgreSQL backend libdirvault_postgres.so and the screen library's
#                terminal backend libcscape_terminal.so; the screen files in share/lookups/screens
#   development  include/lookups/: lookups.h, lookups_version.h, the host interface (host/*.h)
#                and the platform libraries' own headers (platform/...); the links lib*.so;
#                lib/pkgconfig/lookups.pc; lib/cmake/lookups/ (find_package(lookups): the
#                imported target lookups::lookups)
#   tools        bin/dirtool and bin/demo_host; their manual pages share/man/man1/dirtool.1 and
#                demo_host.1, made from their --help when they are built
#
# Nothing of the tests, the benchmarks or the fuzz harnesses is installed.
if(NOT TARGET lookups OR NOT TARGET dirtool OR NOT TARGET demo_host)
  return()
endif()

set(lookups_platform cscape dirvault keyshelf hostkit)
install(TARGETS lookups ${lookups_platform}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS dirvault_postgres LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
if(TARGET cscape_terminal)
  install(TARGETS cscape_terminal LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/screens/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lookups/screens
        COMPONENT runtime)
install(TARGETS dirtool demo_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# The headers: those that lookups.h includes and the rest of the host interface, and those through
# which a host sets up the platform libraries it links with here (the store's target, the
# headless screen or the terminal, the host services' answers). All but admin.h are C and C++.
set(lookups_headers ${CMAKE_INSTALL_INCLUDEDIR}/lookups)
install(FILES ${CMAKE_SOURCE_DIR}/lookups.h ${CMAKE_BINARY_DIR}/include/lookups_version.h
        DESTINATION ${lookups_headers} COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/host/call.h ${CMAKE_SOURCE_DIR}/host/host_context.h
              ${CMAKE_SOURCE_DIR}/host/host_library.h ${CMAKE_SOURCE_DIR}/host/host_message.h
              ${CMAKE_SOURCE_DIR}/host/keys.h ${CMAKE_SOURCE_DIR}/host/screen_library.h
        DESTINATION ${lookups_headers}/host COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/platform/screen/headless.h
              ${CMAKE_SOURCE_DIR}/platform/screen/terminal.h
              ${CMAKE_SOURCE_DIR}/platform/screen/terminal_status.h
              ${CMAKE_SOURCE_DIR}/platform/screen/screen_codepage.h
        DESTINATION ${lookups_headers}/platform/screen COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/platform/store/store.h ${CMAKE_SOURCE_DIR}/platform/store/status.h
              ${CMAKE_SOURCE_DIR}/platform/store/admin.h
        DESTINATION ${lookups_headers}/platform/store COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/platform/hostkit/hostkit.h
        DESTINATION ${lookups_headers}/platform/hostkit COMPONENT development)

# pkg-config and CMake find the tree where it was installed, whatever the prefix was: each file
# names the prefix relative to its own folder.
file(RELATIVE_PATH LOOKUPS_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH LOOKUPS_CONFIG_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/cmake/lookups
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" LOOKUPS_PC_TO_PREFIX "${LOOKUPS_PC_TO_PREFIX}")
string(REGEX REPLACE "/$" "" LOOKUPS_CONFIG_TO_PREFIX "${LOOKUPS_CONFIG_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/lookups.pc.in ${CMAKE_BINARY_DIR}/install/lookups.pc @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/lookupsConfig.cmake.in
               ${CMAKE_BINARY_DIR}/install/lookupsConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/lookupsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/lookups.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${CMAKE_BINARY_DIR}/install/lookupsConfig.cmake
              ${CMAKE_BINARY_DIR}/install/lookupsConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/lookups COMPONENT development)

# The manual pages, made from the programs' --help by the programs themselves as they are built
# (cmake/manpage.cmake), so that what they say is what --help says.
set(lookups_man ${CMAKE_BINARY_DIR}/man)
add_custom_command(OUTPUT ${lookups_man}/dirtool.1
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:dirtool> -DNAME=dirtool -DCOMMANDS=ON
          "-DSUMMARY=the record store of the directory lookups from the command line"
          -DSEE_ALSO=demo_host -DVERSION=${PROJECT_VERSION} -DOUTPUT=${lookups_man}/dirtool.1
          -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  DEPENDS dirtool ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  COMMENT "Manual page of dirtool, from its --help" VERBATIM)
add_custom_command(OUTPUT ${lookups_man}/demo_host.1
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:demo_host> -DNAME=demo_host -DCOMMANDS=OFF
          "-DSUMMARY=a demo host that calls the five exports of the directory lookups library"
          -DSEE_ALSO=dirtool -DVERSION=${PROJECT_VERSION} -DOUTPUT=${lookups_man}/demo_host.1
          -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  DEPENDS demo_host ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
  COMMENT "Manual page of demo_host, from its --help" VERBATIM)
add_custom_target(manpages ALL DEPENDS ${lookups_man}/dirtool.1 ${lookups_man}/demo_host.1)
install(FILES ${lookups_man}/dirtool.1 ${lookups_man}/demo_host.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
