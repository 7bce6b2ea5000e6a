# The installed package: find_package(Marovin) gives Marovin::tuio, and
# pkg-config --cflags --libs marovin gives the same for other build systems.
include(CMakePackageConfigHelpers)
include(MarovinPkgConfig)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Marovin)

# A static and a shared build may be installed into one prefix (as the
# development package does): each kind exports its own targets file, and
# MarovinConfig.cmake includes one of them.
if(BUILD_SHARED_LIBS)
  set(library_kind shared)
else()
  set(library_kind static)
endif()
install(EXPORT MarovinTargets NAMESPACE Marovin:: DESTINATION ${config_dir}
  FILE MarovinTargets-${library_kind}.cmake)
configure_package_config_file(cmake/MarovinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MarovinConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MarovinConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/MarovinConfig.cmake
  ${PROJECT_BINARY_DIR}/MarovinConfigVersion.cmake
  cmake/FindOscpack.cmake
  DESTINATION ${config_dir})

# The prefix is found from where the file lies, so that an install with
# cmake --install --prefix elsewhere, or a moved tree, still points at itself.
file(RELATIVE_PATH pc_prefix_from_pcfiledir /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir ${pc_prefix_from_pcfiledir})
# oscpack by its own pkg-config module where it has one (Debian's has not),
# otherwise by its directories, without the builder's when it can.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(OSCPACK_MODULE QUIET oscpack)
endif()
set(oscpack_module)
if(OSCPACK_MODULE_FOUND)
  set(oscpack_module MODULE oscpack)
endif()
marovin_pc_oscpack(pc_oscpack PREFIX ${CMAKE_INSTALL_PREFIX} INCLUDE_DIR "${Oscpack_INCLUDE_DIR}"
  LIBRARY "${Oscpack_LIBRARY}" ${oscpack_module}
  SEARCHED_INCLUDE_DIRS ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}
  SEARCHED_LINK_DIRS ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
set(pc_requires)
if(pc_oscpack_REQUIRES)
  set(pc_requires "Requires: ${pc_oscpack_REQUIRES}")
endif()
configure_file(cmake/marovin.pc.in ${PROJECT_BINARY_DIR}/marovin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/marovin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The viewer and its hand-written man page, beside the tools' pages in
# build/man/man1 (each tool installs itself with its page).
if(MAROVIN_PROGRAMS)
  install(TARGETS Marovin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  string(TIMESTAMP MAROVIN_MAN_DATE "%B %Y" UTC)
  configure_file(docs/man/Marovin.1.in ${PROJECT_BINARY_DIR}/man/man1/Marovin.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/man1/Marovin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
