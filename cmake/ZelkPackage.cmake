# The Debian package of the viewer: what the install rules put into the prefix,
# with the run-time dependencies that dpkg-shlibdeps finds in the executables.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelklogviewer)
set(CPACK_PACKAGE_VENDOR "ZelkLogViewer developers")
set(CPACK_PACKAGE_CONTACT "ZelkLogViewer developers <zelklogviewer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Receives the log records of the ZelkC camera library and the ZelkBoard\n"
    "frame-grabber library live over UDP, or reads their log files, and shows\n"
    "them in tables with filtering, keyword search and row markers. Includes\n"
    "logtool, which writes, sends and checks log files without the libraries.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own Chinese: its file dialogs and standard buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qttranslations5-l10n)
include(CPack)
