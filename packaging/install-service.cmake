# Runs at install time: writes the class server's systemd unit and settings
# file for the prefix given then (`cmake --install --prefix P`), so one build
# installs into /usr for the package and /usr/local by hand.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(MB_SYSCONFDIR /etc)
else()
  set(MB_SYSCONFDIR ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(MB_BINDIR ${CMAKE_INSTALL_PREFIX}/bin)
set(MB_DATADIR ${CMAKE_INSTALL_PREFIX}/share)
configure_file(${MB_PACKAGING_DIR}/mossbright-localcloud.service.in
               ${MB_STAGING_DIR}/mossbright-localcloud.service @ONLY)
configure_file(${MB_PACKAGING_DIR}/mossbright-localcloud.default.in
               ${MB_STAGING_DIR}/mossbright-localcloud @ONLY)
file(INSTALL ${MB_STAGING_DIR}/mossbright-localcloud.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
file(INSTALL ${MB_STAGING_DIR}/mossbright-localcloud DESTINATION ${MB_SYSCONFDIR}/default)
