# One place for the language standard, the warnings, the hardening and the
# Qt safety switches; every target of ours links one of these two.

option(KESTO_WARNINGS_AS_ERRORS
    "Treat compiler warnings as errors (the project's own test command turns this on)" OFF)

# Position-independent executables, as Debian builds them.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

# Plain C++ options, for code that must stay free of Qt and of the
# sanitizer runtimes (the claim helper).
add_library(kesto_plain_options INTERFACE)
target_compile_features(kesto_plain_options INTERFACE cxx_std_20)
target_compile_options(kesto_plain_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic>
    $<$<CXX_COMPILER_ID:MSVC>:/W4 /permissive->)
# A distribution building with its own flags and a newer or older compiler
# must still get a program, so warnings stop only our own builds.
if(KESTO_WARNINGS_AS_ERRORS)
    target_compile_options(kesto_plain_options INTERFACE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror>
        $<$<CXX_COMPILER_ID:MSVC>:/WX>)
endif()

# The hardening Debian's own packages get: checked buffer functions, stack
# canaries, and relocations made read-only before the program runs. The
# checked functions need optimisation, so a Debug build goes without them;
# flags a distribution passes in itself are left as they are.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
        target_compile_definitions(kesto_plain_options INTERFACE
            $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
    target_compile_options(kesto_plain_options INTERFACE -fstack-protector-strong)
    target_link_options(kesto_plain_options INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()

# The Windows program is one static .exe with Qt inside: every function and
# object in a section of its own, so the link keeps only what is used (Qt
# for Windows is built the same way), which is most of its download size.
if(WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(kesto_plain_options INTERFACE -ffunction-sections -fdata-sections)
    target_link_options(kesto_plain_options INTERFACE LINKER:--gc-sections)
endif()

# Everything else: the plain options, Qt's safety switches and, when asked
# for, the sanitizers.
add_library(kesto_project_options INTERFACE)
target_link_libraries(kesto_project_options INTERFACE kesto_plain_options)
target_compile_definitions(kesto_project_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS)

if(KESTO_SANITIZE)
    target_compile_options(kesto_project_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(kesto_project_options INTERFACE -fsanitize=address,undefined)
endif()
