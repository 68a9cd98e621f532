# Cross-compiles for 64-bit Windows with Debian's mingw-w64. The posix-threads variant of the
# compiler is preferred: its C++ runtime has std::thread and std::mutex, which the win32 variant
# lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZD_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(ZD_MINGW_CXX NAMES ${ZD_MINGW_TRIPLE}-g++-posix ${ZD_MINGW_TRIPLE}-g++ REQUIRED)
find_program(ZD_MINGW_CC NAMES ${ZD_MINGW_TRIPLE}-gcc-posix ${ZD_MINGW_TRIPLE}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${ZD_MINGW_CXX})
set(CMAKE_C_COMPILER ${ZD_MINGW_CC})  # googletest's project enables C too
find_program(CMAKE_RC_COMPILER NAMES ${ZD_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file to copy: the C++ runtime, libgcc and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
