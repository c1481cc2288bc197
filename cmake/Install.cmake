# Installs the library, its header, a CMake package (find_package(QuelmoCodecs)
# gives QuelmoCodecs::QuelmoCodecs) and a pkg-config file (quelmocodecs.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(QuelmoCodecs INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(QuelmoCodecs PROPERTIES PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/include/quelmo_codecs.h)

install(TARGETS QuelmoCodecs EXPORT QuelmoCodecsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(QC_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuelmoCodecs)
install(EXPORT QuelmoCodecsTargets NAMESPACE QuelmoCodecs:: DESTINATION ${QC_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/QuelmoCodecsConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuelmoCodecsConfig.cmake INSTALL_DESTINATION ${QC_CMAKE_PACKAGE_DIR})
# Until the first 1.0, a minor version may change the exports.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuelmoCodecsConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuelmoCodecsConfig.cmake
  ${CMAKE_BINARY_DIR}/QuelmoCodecsConfigVersion.cmake DESTINATION ${QC_CMAKE_PACKAGE_DIR})

# The pkg-config file finds its prefix from where it lies (so that an install
# with --prefix, or a copied tree, stays right); absolute directories stay as
# given.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QC_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # The way up from <libdir>/pkgconfig to the prefix, one .. per folder: the
  # relative path from that folder to the root it is taken below.
  file(RELATIVE_PATH qc_pc_up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" qc_pc_up "${qc_pc_up}")
  set(QC_PC_PREFIX "\${pcfiledir}/${qc_pc_up}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(QC_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(QC_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/quelmocodecs.pc.in ${CMAKE_BINARY_DIR}/quelmocodecs.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quelmocodecs.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
