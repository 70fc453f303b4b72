# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# scripts/windows copies this file into its cache folder and passes the folders
# that hold the cross-built libraries in ORVANE_WINDOWS_ROOTS (a list).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-gcc-ar-posix)
set(CMAKE_RANLIB ${_triplet}-gcc-ranlib-posix)
# Handed on to try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANE_WINDOWS_ROOTS)
if(NOT ORVANE_WINDOWS_ROOTS AND DEFINED ENV{ORVANE_WINDOWS_ROOTS})
  set(ORVANE_WINDOWS_ROOTS "$ENV{ORVANE_WINDOWS_ROOTS}")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_triplet} ${ORVANE_WINDOWS_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
