# The codec stack: FFmpeg (libavcodec, libavutil, libswscale, libswresample),
# Speex and speexdsp, as the INTERFACE target qc_codec_deps.
#
# By default the system's shared libraries, found by pkg-config: the build
# that distribution packages make. With QC_DEPS_PREFIX (Linux) the static,
# position-independent stack of scripts/codec-deps.sh instead, linked into
# libQuelmoCodecs.so together with the C++ runtime and libgcc, so that the
# library needs nothing but glibc; its symbols stay out of the library's
# dynamic symbol table.
set(QC_DEPS_PREFIX "" CACHE PATH
  "Prefix of the static codec stack of scripts/codec-deps.sh (e.g. build/deps/linux-x64); empty: the system's libraries")

add_library(qc_codec_deps INTERFACE)
set(QC_SELF_CONTAINED OFF)

if(WIN32 OR QC_DEPS_PREFIX STREQUAL "")
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale libswresample)
  pkg_check_modules(SPEEX REQUIRED IMPORTED_TARGET speex speexdsp)
  target_link_libraries(qc_codec_deps INTERFACE PkgConfig::FFMPEG PkgConfig::SPEEX)
  return()
endif()

get_filename_component(QC_DEPS_PREFIX_REAL "${QC_DEPS_PREFIX}" REALPATH BASE_DIR ${CMAKE_SOURCE_DIR})
if(NOT EXISTS "${QC_DEPS_PREFIX_REAL}/lib/pkgconfig/libavcodec.pc")
  message(FATAL_ERROR "QC_DEPS_PREFIX=${QC_DEPS_PREFIX} holds no codec stack: run scripts/codec-deps.sh")
endif()
set(QC_SELF_CONTAINED ON)
# A new stack (build/deps/<target> relinked to another key) is looked up
# afresh rather than taken from the cache.
if(NOT "${QC_DEPS_PREFIX_REAL}" STREQUAL "${QC_DEPS_PREFIX_USED}")
  unset(__pkg_config_checked_QC_CODECS CACHE)
  set(QC_DEPS_PREFIX_USED "${QC_DEPS_PREFIX_REAL}" CACHE INTERNAL "")
endif()
# pkg-config looks in the prefix only for these, and as before for the rest
# (the demo's own FFmpeg and XCB).
foreach(var PKG_CONFIG_LIBDIR PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR)
  set(qc_saved_${var} "$ENV{${var}}")
  set(qc_had_${var} OFF)
  if(DEFINED ENV{${var}})
    set(qc_had_${var} ON)
  endif()
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} "${QC_DEPS_PREFIX_REAL}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
pkg_check_modules(QC_CODECS REQUIRED libavcodec libavutil libswscale libswresample speex speexdsp)
foreach(var PKG_CONFIG_LIBDIR PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR)
  if(qc_had_${var})
    set(ENV{${var}} "${qc_saved_${var}}")
  else()
    unset(ENV{${var}})
  endif()
endforeach()

# Every library by the full path of its archive in the prefix, so that no
# shared library of the system's with the same name can stand in; what the
# prefix lacks (m, pthread, dl, rt) is glibc's. The C++ runtime and libgcc
# that x265 asks for come from the compiler driver, statically.
set(qc_codec_libraries "")
foreach(name IN LISTS QC_CODECS_STATIC_LIBRARIES)
  if(name MATCHES "^(stdc\\+\\+|gcc|gcc_s)$")
    continue()
  endif()
  set(archive "")
  foreach(dir IN LISTS QC_CODECS_STATIC_LIBRARY_DIRS)
    if(EXISTS "${dir}/lib${name}.a")
      set(archive "${dir}/lib${name}.a")
      break()
    endif()
  endforeach()
  if(archive)
    list(APPEND qc_codec_libraries "${archive}")
  else()
    list(APPEND qc_codec_libraries "${name}")
  endif()
endforeach()
target_include_directories(qc_codec_deps SYSTEM INTERFACE ${QC_CODECS_STATIC_INCLUDE_DIRS})
target_compile_options(qc_codec_deps INTERFACE ${QC_CODECS_STATIC_CFLAGS_OTHER})
target_link_libraries(qc_codec_deps INTERFACE ${qc_codec_libraries} ${QC_CODECS_STATIC_LDFLAGS_OTHER})
# Our programs and the library alike take the C++ runtime and libgcc in.
target_link_options(quelmo_codegen INTERFACE -static-libstdc++ -static-libgcc)
message(STATUS "Codec stack: static, from ${QC_DEPS_PREFIX_REAL}")
