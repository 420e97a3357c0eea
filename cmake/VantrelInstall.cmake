# What `cmake --install` puts under the prefix, and the packages built from it:
#   lib/                    the five libraries (versioned, with sonames) and the simulated driver
#   bin/                    vantrel (the launcher, host/launcher.c) and vantrel-lua
#   libexec/vantrel/        vantrel-tool, the tool the launcher runs
#   lib/vantrel/            the libraries the tool opens when a command draws or converts artwork
#   include/vantrel/        the public headers, in their folders (engine/vantrel.h, ...)
#   lib/cmake/Vantrel/      find_package(Vantrel CONFIG): Vantrel::vantrel, ::barcodes, ::kestrum,
#                           ::glyphant, ::runner
#   lib/pkgconfig/          vantrel.pc, vantrel-barcodes.pc, vantrel-kestrum.pc, vantrel-glyphant.pc,
#                           vantrel-runner.pc
#   share/man/man1/         vantrel.1
#   share/doc/vantrel/      the README, the script reference, the hosting guide, the example jobs
#                           and the example hosts
# Tests, benchmarks and the static archives the libraries are made of stay in the build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vantrel_libraries vantrel barcodes kestrum glyphant vantrel_runner)
set(vantrel_include_dir "${CMAKE_INSTALL_INCLUDEDIR}/vantrel")
set(vantrel_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel")
set(vantrel_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/vantrel")

# Every library finds the others, and the device link finds libkrxsim.so, in its own folder; the
# programs find them relative to theirs, so the install can be moved as a whole.
file(RELATIVE_PATH bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
# In the build tree they sit side by side in build/lib too, so they carry the install run path
# from the start: a build run path padded to the install one's length would hold empty entries,
# which the loader reads as the current folder.
set_target_properties(${vantrel_libraries} PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  INSTALL_RPATH "$ORIGIN"
  BUILD_WITH_INSTALL_RPATH ON)
# The driver keeps no version in its file name: the device link loads it by that name
# (platform/device.cc), so libkrxsim.so is its soname.
# The launcher finds the tool at ../libexec/vantrel from bin (host/launcher.c).
set(vantrel_program_dir "${CMAKE_INSTALL_LIBEXECDIR}/vantrel")
file(RELATIVE_PATH program_to_lib "/${vantrel_program_dir}" "/${CMAKE_INSTALL_LIBDIR}")
# The build tree has the same layout (build/libexec/vantrel/vantrel-tool, build/lib), so the tool
# carries its install run path from the start too (see the libraries above).
set_target_properties(vantrel_program PROPERTIES
  INSTALL_RPATH "$ORIGIN/${program_to_lib}"
  BUILD_WITH_INSTALL_RPATH ON
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${vantrel_program_dir}")
# The libraries the tool opens on use (host/library_loader.cc) are its own, in lib/vantrel/; in
# the build tree they sit beside the others in lib/.
set(vantrel_module_dir "${CMAKE_INSTALL_LIBDIR}/vantrel")
set_target_properties(vantrel_render_library vantrel_artwork_library vantrel_serve_library
  PROPERTIES INSTALL_RPATH "$ORIGIN/..:$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS ${vantrel_libraries} EXPORT VantrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${vantrel_include_dir})
# In the package's export set only because the runner links it (the runner reaches the one
# simulated driver of the process); it has no installed headers.
install(TARGETS krxsim EXPORT VantrelTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS vantrel_tool vantrel-lua RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vantrel_program RUNTIME DESTINATION ${vantrel_program_dir})
install(TARGETS vantrel_render_library vantrel_artwork_library vantrel_serve_library
  LIBRARY DESTINATION ${vantrel_module_dir})
foreach(header engine/vantrel.h barcodes/barcodes.h link/kestrum.h glyphant/glyphant.h
    runner/job_runner.h formats/machine_settings.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${vantrel_include_dir}/${folder})
endforeach()

# The CMake package.
install(EXPORT VantrelTargets NAMESPACE Vantrel:: DESTINATION ${vantrel_cmake_dir})
configure_package_config_file(cmake/VantrelConfig.cmake.in
  "${CMAKE_BINARY_DIR}/VantrelConfig.cmake" INSTALL_DESTINATION ${vantrel_cmake_dir})
write_basic_package_version_file("${CMAKE_BINARY_DIR}/VantrelConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/VantrelConfig.cmake" "${CMAKE_BINARY_DIR}/VantrelConfigVersion.cmake"
  DESTINATION ${vantrel_cmake_dir})

# The pkg-config files; each finds the prefix from its own place (${pcfiledir}), so an install
# with --prefix needs no reconfiguring.
file(RELATIVE_PATH pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
function(vantrel_pkg_config file library description)
  set(PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(PC_LIBRARY ${library})
  set(PC_DESCRIPTION ${description})
  configure_file(cmake/vantrel.pc.in "${CMAKE_BINARY_DIR}/pkgconfig/${file}.pc" @ONLY)
  install(FILES "${CMAKE_BINARY_DIR}/pkgconfig/${file}.pc"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
vantrel_pkg_config(vantrel vantrel "The script engine of the laser-marking controller")
vantrel_pkg_config(vantrel-barcodes barcodes "Barcodes and DataMatrix symbols as hatch geometry")
vantrel_pkg_config(vantrel-kestrum kestrum "The device link to the marking-hardware driver")
vantrel_pkg_config(vantrel-glyphant glyphant "The text renderer: outline and Hershey fonts as strokes")
vantrel_pkg_config(vantrel-runner vantrel-runner
  "The job runner: runs a job package on the device as a controller's host must")

# The manual pages: the tool's made from its own --help and --version with the sections of
# host/vantrel.h2m added, so that it lists what the tool really takes; the interpreter's written
# by hand. Both are installed compressed, as Debian's policy asks.
find_program(VANTREL_HELP2MAN help2man REQUIRED)
find_program(VANTREL_GZIP gzip REQUIRED)
set(vantrel_man "${CMAKE_BINARY_DIR}/man/vantrel.1")
add_custom_command(OUTPUT "${vantrel_man}.gz"
  COMMAND "${VANTREL_HELP2MAN}" --no-info --section 1
          --name "run, pack, list and preview laser-marking jobs"
          --include "${CMAKE_SOURCE_DIR}/host/vantrel.h2m"
          --output "${vantrel_man}" $<TARGET_FILE:vantrel_tool>
  COMMAND "${VANTREL_GZIP}" -9nf "${vantrel_man}"
  DEPENDS vantrel_tool "${CMAKE_SOURCE_DIR}/host/vantrel.h2m"
  COMMENT "Writing the manual page of vantrel")
set(vantrel_lua_man "${CMAKE_BINARY_DIR}/man/vantrel-lua.1.gz")
add_custom_command(OUTPUT "${vantrel_lua_man}"
  COMMAND "${VANTREL_GZIP}" -9nc "${CMAKE_SOURCE_DIR}/lua/vantrel-lua.1" > "${vantrel_lua_man}"
  DEPENDS "${CMAKE_SOURCE_DIR}/lua/vantrel-lua.1"
  COMMENT "Compressing the manual page of vantrel-lua")
add_custom_target(vantrel_man ALL DEPENDS "${vantrel_man}.gz" "${vantrel_lua_man}")
install(FILES "${vantrel_man}.gz" "${vantrel_lua_man}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB example_jobs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/examples/*.lua")
install(FILES ${example_jobs} DESTINATION ${vantrel_doc_dir}/examples)
install(FILES examples/artwork/logo.png examples/artwork/bracket.dxf
  DESTINATION ${vantrel_doc_dir}/examples/artwork)
install(FILES examples/host/CMakeLists.txt examples/host/runner_host.cc examples/host/bare_host.cc
  examples/host/reports.lua examples/host/forever.lua DESTINATION ${vantrel_doc_dir}/examples/host)
install(FILES README.md docs/script-reference.md docs/hosting.md cmake/debian/copyright
  DESTINATION ${vantrel_doc_dir})
# The changelog and the lintian overrides that the Debian package carries (cmake/debian/ says
# why each warning is overridden).
set(VANTREL_PACKAGE_CONTACT "Vantrel developers <developers@vantrel.example.org>" CACHE STRING
  "The maintainer of the Debian package, a name and a mail address")
configure_file(cmake/debian/changelog.in "${CMAKE_BINARY_DIR}/debian/changelog" @ONLY)
set(vantrel_changelog "${CMAKE_BINARY_DIR}/debian/changelog.gz")
add_custom_command(OUTPUT "${vantrel_changelog}"
  COMMAND "${VANTREL_GZIP}" -9nc "${CMAKE_BINARY_DIR}/debian/changelog" > "${vantrel_changelog}"
  DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog")
add_custom_target(vantrel_changelog ALL DEPENDS "${vantrel_changelog}")
install(FILES "${vantrel_changelog}" DESTINATION ${vantrel_doc_dir})
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME vantrel)

# An install into a fresh prefix, looked through, and a program built against it both ways.
add_test(NAME install_consumer
  COMMAND "${CMAKE_SOURCE_DIR}/cmake/consumer/install_test.sh" "${CMAKE_BINARY_DIR}"
          "${CMAKE_SOURCE_DIR}/cmake/consumer" ${PROJECT_VERSION} ${CMAKE_INSTALL_LIBDIR}
          "${CMAKE_CXX_COMPILER}" "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
set_tests_properties(install_consumer PROPERTIES LABELS install)
# The example hosts (examples/host/) built against such an install, running every example job.
add_test(NAME example_hosts
  COMMAND "${CMAKE_SOURCE_DIR}/examples/host/hosts_test.sh" "${CMAKE_BINARY_DIR}"
          "${CMAKE_SOURCE_DIR}" ${CMAKE_INSTALL_LIBDIR}
          "${CMAKE_CXX_COMPILER}" "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
set_tests_properties(example_hosts PROPERTIES LABELS install)

# The Debian package built and checked with lintian, in the plain build (a sanitizer build's
# libraries are not what a package ships).
if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  add_test(NAME debian_package COMMAND "${CMAKE_SOURCE_DIR}/scripts/package.sh" "${CMAKE_BINARY_DIR}")
  set_tests_properties(debian_package PROPERTIES LABELS install RUN_SERIAL ON)
endif()

# The Debian package (scripts/package.sh): the same install under /usr. Its dependencies on
# shared libraries are read from the binaries by dpkg-shlibdeps; the font data is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_CONTACT "${VANTREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "job runtime of a laser-marking controller, with a simulated driver")
set(CPACK_PACKAGE_DESCRIPTION
  "Runs the Lua 5.1 job scripts of a laser-marking controller and streams their
command records through the device link to a simulated marking-hardware driver
with a virtual scan head. Holds the vantrel tool (run, pack, dump, preview,
verify), the engine, barcode, device-link and text libraries and the job runner
with their headers, CMake and pkg-config packages, and the simulated driver.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for the versioned libraries, and ldconfig run by a trigger rather than by
# maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/cmake/debian/triggers"
  "${CMAKE_SOURCE_DIR}/cmake/debian/postinst" "${CMAKE_SOURCE_DIR}/cmake/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# FreeType is opened at run time (glyphant/freetype_library.h), so no library of the package
# names it for the dependencies found from the libraries' own.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hershey-fonts-data, libfreetype6")
set(CPACK_STRIP_FILES ON)
include(CPack)
