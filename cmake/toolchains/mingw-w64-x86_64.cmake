# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# g++, whose std::thread and std::mutex work without extra libraries).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MB_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot only; programs that run
# during the build come from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the .exe files under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/windows/wine-run.sh)
