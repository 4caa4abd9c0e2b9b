# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread model,
# which std::thread needs). Libraries are looked up in the sysroot scripts/windows-sysroot
# builds: pass it as CMAKE_PREFIX_PATH (or ZARKEL_WINDOWS_SYSROOT) and QT_HOST_PATH=/usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zarkel_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_zarkel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_zarkel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_zarkel_mingw}-windres)
set(CMAKE_AR ${_zarkel_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_zarkel_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Rebuilds of the sysroot and of the project reuse the shared compile cache.
find_program(_zarkel_ccache ccache)
if(_zarkel_ccache)
  set(CMAKE_C_COMPILER_LAUNCHER ${_zarkel_ccache} CACHE STRING "")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_zarkel_ccache} CACHE STRING "")
endif()

if(NOT ZARKEL_WINDOWS_SYSROOT AND DEFINED ENV{ZARKEL_WINDOWS_SYSROOT})
  set(ZARKEL_WINDOWS_SYSROOT $ENV{ZARKEL_WINDOWS_SYSROOT})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARKEL_WINDOWS_SYSROOT)
# The sysroot first, so nothing the host's mingw packages hold shadows its libraries.
set(CMAKE_FIND_ROOT_PATH ${ZARKEL_WINDOWS_SYSROOT} /usr/${_zarkel_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's .pc files.
if(ZARKEL_WINDOWS_SYSROOT)
  set(ENV{PKG_CONFIG_LIBDIR} ${ZARKEL_WINDOWS_SYSROOT}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# CTest and test discovery run the Windows programs under wine (scripts/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
