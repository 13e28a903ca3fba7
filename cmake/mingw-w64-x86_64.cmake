# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which std::thread and std::mutex need). The programs are linked with
# the static C, C++ and thread runtimes, so that veldrix.exe runs without any DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELDRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELDRIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELDRIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELDRIX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELDRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# gmtime_r and localtime_r, which MinGW-w64 declares for POSIX threads builds.
# -Wno-restrict -Wno-maybe-uninitialized: this g++ 12 warns falsely inside std::string's own
# copies when it inlines them at -O3 (GCC bug 105329 and its kin); the same sources are built
# with every warning as an error by the Linux g++ and clang builds.
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS=200112L -Wno-restrict -Wno-maybe-uninitialized")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The tests' executables run under Wine (ctest runs them through it; tools/windows-check sets
# up the Wine prefix). Debian's wine64 without its recommended packages installs the program as
# /usr/lib/wine/wine64 only.
find_program(VELDRIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELDRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDRIX_WINE})
endif()
