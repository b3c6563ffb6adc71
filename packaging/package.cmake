# `make deb`: one Debian package built by CPack from the same install rules as
# `cmake --install`. Its run-time dependencies are computed by dpkg-shlibdeps from the program's
# linked libraries (libncursesw6, libtinfo6, zlib, liblzma, libbz2, libmagic, the C++ runtime,
# libc), not typed here; libmagic1 brings the database it reads.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Example Software")
set(CPACK_PACKAGE_CONTACT "Example Software <tarnwell@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR under the prefix /usr, so that files written at install time (the
# pkg-config file) name /usr and not CPack's staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "file encryption in a legacy stream cipher format
TARNWELL enciphers and deciphers files with a keyword of 8 hexadecimal
characters, interactively on an 80 x 25 text screen or in one batch run
driven by the switches /KW=, /FI= and /FO=. The same keyword turns a file
into cipher text and back, byte for byte, with nothing added.
.
The cipher is a legacy format, kept so that old files can still be read.
It is not modern cryptography and must not protect anything that matters.
.
The package also holds the cipher as a static C++ library with its
header, CMake package files and pkg-config file.")

include(CPack)
