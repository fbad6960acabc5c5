include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vazurizor)

install(TARGETS vazurizor EXPORT vazurizor)
install(DIRECTORY include/vazurizor TYPE INCLUDE)
install(EXPORT vazurizor NAMESPACE vazurizor:: FILE vazurizor-config.cmake DESTINATION ${package_dir})

write_basic_package_version_file(vazurizor-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vazurizor-config-version.cmake DESTINATION ${package_dir})

# The pkg-config file finds the prefix from its own place, so that `cmake --install --prefix` works.
file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/vazurizor.pc.in vazurizor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vazurizor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
