# The Debian package (cpack -G DEB, or scripts/package.sh): the install tree above under /usr,
# with Depends computed from the executable's libraries by dpkg-shlibdeps. Compiling the
# GSettings schema and refreshing the icon and desktop-file caches are left to the dpkg
# triggers of GLib, hicolor-icon-theme and desktop-file-utils, which watch those folders.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "veltan-hub")
set(CPACK_PACKAGE_VENDOR "VELTAN")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "VELTAN <hub@veltan.cz>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${HUB_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firemní hub VELTAN v samostatném okně")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Nativní klient firemního hubu VELTAN: úkoly, zakázky, nabídky, zákazníci a další sekce\n"
       "hubu v jednom okně, s přihlášením kódem z e-mailu uloženým v systémové klíčence.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The session is kept through the Secret Service; a desktop without one should get a keyring.
# Page text fields are spell-checked in Czech as well as in the user's own language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, hunspell-cs")

include(CPack)
