# One place for the language standard, the warnings and the Qt safety
# switches; every target of ours links one of these two.

# Plain C++ options, for code that must stay free of Qt and of the
# sanitizer runtimes (the claim helper).
add_library(kesto_plain_options INTERFACE)
target_compile_features(kesto_plain_options INTERFACE cxx_std_20)
target_compile_options(kesto_plain_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Werror>
    $<$<CXX_COMPILER_ID:MSVC>:/W4 /WX /permissive->)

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
