# The packages of a build, made by `cpack` in the build folder (scripts/package
# makes them from a Release build):
#   Torvane.ofx.bundle-VERSION-Linux-x86-64.tar.gz  the bundle alone, to unpack
#       into /usr/OFX/Plugins or any folder on OFX_PLUGIN_PATH
#   torvane_VERSION_ARCH.deb  the bundle in /usr/OFX/Plugins, torvane-render and
#       torvane-farm and torvane-designer in /usr/bin, the documentation in /usr/share/doc/torvane
# The install components say what goes where: "bundle" (ofx/), "render" (host/)
# and "docs" (below).
set(CPACK_PACKAGE_NAME torvane)
set(CPACK_PACKAGE_VENDOR Torvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Photographic muzzle flashes as an OpenFX plug-in")
set(CPACK_PACKAGE_DESCRIPTION
  "Torvane renders ray-marched flame, glow, sparks, smoke and light spill in scene-linear light on the CPU, as an OpenFX image effect for compositing hosts. torvane-render renders it to EXR or PNG from the command line; torvane-designer sets up a look in the browser.")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# The Debian package: its runtime dependencies are read off the binaries by
# dpkg-shlibdeps (torvane-render's image library, torvane-designer's HTTP
# library and the C and C++ runtimes; the argument and JSON libraries are
# header-only and compiled in).
set(TORVANE_PACKAGE_MAINTAINER "Torvane developers <packages@torvane.invalid>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# torvane-farm reads frames back with iinfo and oiiotool and submits with sbatch.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS openimageio-tools)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS slurm-client)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The documentation keeps the tree's folders, so its links and pictures resolve.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/torvane COMPONENT docs EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION share/doc/torvane COMPONENT docs EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/host/README.md DESTINATION share/doc/torvane/host COMPONENT docs EXCLUDE_FROM_ALL)
# The copyright file Debian packages carry beside their documentation.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION share/doc/torvane COMPONENT docs EXCLUDE_FROM_ALL)
# Where each generator puts each component.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_layout.cmake.in ${PROJECT_BINARY_DIR}/cpack_layout.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_layout.cmake)
include(CPack)
