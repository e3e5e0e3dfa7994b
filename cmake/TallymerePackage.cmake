# The Debian package, made by CPack from the install rules (cpack -G DEB in
# the build folder). Its dependencies are the shared libraries the programs
# and the desktop program's modules link, found by dpkg-shlibdeps, plus what
# the desktop program loads at run time: Qt's translations (the buttons of
# its dialogs) and, as a recommendation, a font with Chinese characters. Its
# images are its own PNGs, read by Qt itself: no SVG library or plugin.
set(CPACK_PACKAGE_NAME tallymere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tallymere")
set(CPACK_PACKAGE_CONTACT "${TALLYMERE_CONTACT_ADDRESS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop calculator for significance tests on counts and small samples")
set(CPACK_PACKAGE_DESCRIPTION
    "Tallymere computes chi-square tests of 2x2 and row-by-column tables, Fisher's
exact test, McNemar's test with Kappa, the test of symmetry of a square paired
table, and t and F tests on small samples, showing each result as a report
that copies into a word processor. tallymere-cli runs the same analyses from
scripts.")
set(CPACK_STRIP_FILES ON)
# CPack installs what is already built (build everything first); it does not
# start a build of every test and benchmark itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tallymere developers <${TALLYMERE_CONTACT_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk")
include(CPack)
