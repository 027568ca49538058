#include "platform/console.h"

#include <cstdio>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kesto {
namespace {

// A stream the user redirected (to a file, a pipe) stays where it goes.
bool goesNowhere(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ||
           GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

} // namespace

// A windowed program starts without a console; from cmd.exe or PowerShell it
// borrows the one it was started from, so that --help and --clean are seen.
void useStartingConsoleForOutput()
{
    const bool outNowhere = goesNowhere(STD_OUTPUT_HANDLE);
    const bool errNowhere = goesNowhere(STD_ERROR_HANDLE);
    if (!outNowhere && !errNowhere)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (outNowhere)
        std::freopen("CONOUT$", "w", stdout);
    if (errNowhere)
        std::freopen("CONOUT$", "w", stderr);
}

} // namespace kesto
