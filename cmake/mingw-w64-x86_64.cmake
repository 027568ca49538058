# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads,
# for std::thread). Qt for Windows is looked for in CMAKE_PREFIX_PATH only,
# never in the machine's own Linux Qt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
# What strips the programs the packages ship.
set(CMAKE_STRIP ${mingw_triplet}-strip)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine where the build has one.
find_program(KESTO_WINE wine64 wine)
if(KESTO_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTO_WINE})
endif()

# One self-contained .exe: the C++ runtime, libgcc and winpthread go inside
# it, so the program and the tests run without any DLL of the compiler's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
