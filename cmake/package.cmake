# The Debian package: what the CMake install puts under its prefix, packaged for /usr.
#   cpack -G DEB           (in the build folder)
#   cmake --build build --target package
# both make stirpex_<version>_<architecture>.deb in the build folder. Its dependencies are
# found by dpkg-shlibdeps from the shared libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stirpex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Stirpex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer and pruner of GEDCOM genealogy files")
set(CPACK_PACKAGE_CONTACT "Stirpex maintainers <maintainers@users.noreply.c-seed-11da395c.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as the package gives them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# The long description below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Stirpex opens a GEDCOM file without loading it whole, shows its records in
windows (pointers followed by a click, a Record View laid out by an editable
grammar), lists every family tree of the file in a sorted report, and writes
one tree (ancestors, descendants or all, a number of generations, living
people kept, made private or left out) or every tree into new GEDCOM files.
stirpex-batch does the same from scripts, without the screen.")

include(CPack)
