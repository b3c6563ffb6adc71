# `make deb`: one Debian package built by CPack from the same install rules as
# `cmake --install`. Its run-time dependencies are computed by dpkg-shlibdeps from the program's
# linked libraries (libncursesw6, libtinfo6, zlib, liblzma, libbz2, libwebp, libmagic, the C++
# runtime, libc), not typed here; libmagic1 brings the database it reads.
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
# CPack puts the one space in front of each line of the extended description that Debian
# wants; a line that starts with a space here is shown as it stands (the list).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "decipher files of a legacy stream cipher, or find their keyword
TARNWELL enciphers and deciphers files with a keyword of 8 hexadecimal
characters. The same keyword turns a file into cipher text and back, byte
for byte, with nothing added. It can be used in three ways:
 * a command line for scripts: GNU options, the keyword from a file, a
   descriptor, the environment or the terminal (on the command line only as
   a keyword --recover is asked to try),
   any number of files, folders with -r, files replaced safely with
   --in-place, or a filter from standard input to standard output;
 * tarnwell --recover, which finds a forgotten keyword from the enciphered
   file alone, from its text or from the fixed bytes of common file types,
   and deciphers the file with it;
 * the DOS switches /KW=, /FI= and /FO= of old batch files, and an
   interactive program on an 80 x 25 text screen.
.
The cipher is a legacy format, kept so that owners can get their old files
back. It is not modern cryptography and protects nothing against anyone
who has this program: put the files under a sound cipher once deciphered.
.
The package also holds the cipher as a static C++ library with its
header, CMake package files and pkg-config file.")

include(CPack)
