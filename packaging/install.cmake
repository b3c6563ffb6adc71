# What `cmake --install` puts where, in the places of GNUInstallDirs: the program, its man page
# (doc/), the bash, zsh and fish completions, and the library for other programs (header,
# static library, CMake package files, pkg-config file). Nothing of the tests is installed.
install(TARGETS tarnwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripped install (`cmake --install --strip`, and the package) also drops the sections that
# are of no use at run time, as Debian's own packaging tools do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tarnwell>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
")

# The library.
set(TARNWELL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnwell)
install(TARGETS tarnwell_cipher_core EXPORT tarnwellTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
      --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:tarnwell_cipher_core>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
")
install(FILES ${PROJECT_SOURCE_DIR}/include/tarnwell/tarnwell.h
  ${PROJECT_BINARY_DIR}/include/tarnwell/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnwell)
install(EXPORT tarnwellTargets NAMESPACE tarnwell:: DESTINATION ${TARNWELL_CMAKE_DIR})

include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tarnwellConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnwellConfig.cmake INSTALL_DESTINATION ${TARNWELL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnwellConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnwellConfig.cmake
  ${PROJECT_BINARY_DIR}/tarnwellConfigVersion.cmake DESTINATION ${TARNWELL_CMAKE_DIR})

# The pkg-config file names absolute paths, so it is written when installing, for the prefix
# then in force (`cmake --install --prefix` may differ from the configured one).
# Installs under different prefixes may run at once: each writes its own copy.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  string(MD5 staging \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"${PROJECT_BINARY_DIR}/pkgconfig/\${staging}/tarnwell.pc\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/tarnwell.pc.in\" \"\${pc}\" @ONLY)
  file(INSTALL \"\${pc}\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
")

# Shell completions, where each shell looks for them. Debian's zsh reads packaged completions
# from vendor-completions and the local ones from site-functions.
install(FILES ${PROJECT_SOURCE_DIR}/completions/tarnwell.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarnwell)
set(TARNWELL_ZSH_COMPLETION_DIR "" CACHE STRING
  "Where the zsh completion goes (empty: chosen from the prefix)")
set(TARNWELL_ZSH_INSTALL_DIR ${TARNWELL_ZSH_COMPLETION_DIR})
if(NOT TARNWELL_ZSH_INSTALL_DIR AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(TARNWELL_ZSH_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
elseif(NOT TARNWELL_ZSH_INSTALL_DIR)
  set(TARNWELL_ZSH_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/completions/_tarnwell DESTINATION ${TARNWELL_ZSH_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/completions/tarnwell.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The copyright notice, and the change log compressed as Debian keeps it (gzip -9n: the same
# bytes on every build).
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(tarnwell_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
