# Which sources a system builds. Every file under src/ and tests/ builds on
# both systems unless its path matches one of these patterns (matched against
# the path below the top of the tree):
#
#   Linux only    a folder named x11/, wayland/ or linux/ (src/platform/x11/,
#                 ...);
#                 a file whose name starts with x11_, xcb_, xvfb_, x_ or
#                 wayland_ (the X11 and Wayland tests, the private Xvfb, X
#                 desktop and Wayland desktop of the tests);
#                 a file named *_x11.cpp, *_linux.cpp, *_x11_test.cpp or
#                 *_linux_test.cpp
#   Windows only  a folder named windows/;
#                 a file named *_windows.cpp or *_windows_test.cpp
#
# So a new platform backend goes into src/platform/<name>/ with a folder name
# above, and a test that needs X11 or Win32 gets the matching suffix. Nothing
# else needs to change here.
set(QC_LINUX_ONLY_PATTERNS
  "/(x11|wayland|linux)/"
  "/(x11|xcb|xvfb|x|wayland)_[^/]*$"
  "_(x11|linux)(_test)?\\.cpp$")
set(QC_WINDOWS_ONLY_PATTERNS
  "/windows/"
  "_windows(_test)?\\.cpp$")

if(WIN32)
  set(QC_FOREIGN_PATTERNS ${QC_LINUX_ONLY_PATTERNS})
else()
  set(QC_FOREIGN_PATTERNS ${QC_WINDOWS_ONLY_PATTERNS})
endif()

# Drops from the list in var the files that belong to the other system. The
# patterns see the path below the top of the tree, with a leading /.
function(qc_filter_platform_sources var)
  set(kept "")
  foreach(file IN LISTS ${var})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
    set(foreign FALSE)
    foreach(pattern IN LISTS QC_FOREIGN_PATTERNS)
      if("/${rel}" MATCHES "${pattern}")
        set(foreign TRUE)
        break()
      endif()
    endforeach()
    if(NOT foreign)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# A path as the built programs see it: on a Windows cross build they run
# under wine, whose drive Z: is the build machine's /. Forward slashes stay:
# the C runtime takes them, and LoadLibrary callers turn them round.
function(qc_target_path out path)
  if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
