/*
 * Keeps the program's login start on Windows as one string value under the current user's Run key.
 * makeSessionAutostart hands out a RunKeyAutostart that holds the command it writes. enabled reads
 * back only the value's size. setEnabled deletes the value, or writes it and then reads it back.
 * Failures become text built from location and systemMessage.
 */
#include "platform/autostart.h"

#include <QDir>

#include <windows.h>

namespace kesto {
namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kValueName[] = L"Kesto Orvelle";

// Turns a registry status into the system's own message text. Where FormatMessageW finds none
// (length 0), it falls back to "error N" with the raw code.
QString systemMessage(LSTATUS status)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, length).trimmed()
                             : QStringLiteral("error %1").arg(status);
    LocalFree(text);
    return message;
}

// The value "Kesto Orvelle" under HKEY_CURRENT_USER\...\Run: the quoted
// path of the .exe with --hidden, which Windows runs at login.
class RunKeyAutostart : public Autostart
{
public:
    // The quotes keep a path with spaces as one argument, and the separators become backslashes,
    // e.g. C:/Apps/k.exe becomes "C:\Apps\k.exe" --hidden.
    explicit RunKeyAutostart(const QString& programPath)
        : command_(QLatin1Char('"') + QDir::toNativeSeparators(programPath) +
                   QStringLiteral("\" --hidden"))
    {}

    // Either text type: an expandable value names the program as well.
    bool enabled() const override
    {
        // Only the size is asked for, with no buffer to fill; RRF_NOEXPAND lets an expandable
        // value be measured as it is stored.
        DWORD size = 0;
        const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName,
                                            RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                                            nullptr, nullptr, &size);
        // An empty value holds only its terminating null.
        return status == ERROR_SUCCESS && size > sizeof(wchar_t);
    }

    std::optional<QString> setEnabled(bool on) override
    {
        if (!on) {
            // A value that is already gone (ERROR_FILE_NOT_FOUND) counts as removed, so turning
            // off twice succeeds.
            const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
            if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
                return std::nullopt;
            return QStringLiteral("cannot remove %1: %2").arg(location(), systemMessage(status));
        }
        HKEY key = nullptr;
        // Opens the Run key, or creates it when absent, with only the right to set values.
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                         nullptr, &key, nullptr);
        if (status == ERROR_SUCCESS) {
            const std::wstring command = command_.toStdWString();
            // The byte size includes the terminating null; e.g. a 30-character command gives (30 +
            // 1) * 2 = 62 bytes.
            status = RegSetValueExW(key, kValueName, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        if (status != ERROR_SUCCESS)
            return QStringLiteral("cannot write %1: %2").arg(location(), systemMessage(status));
        // Reading back through enabled confirms the value exists and is not empty before success
        // is reported.
        if (!enabled())
            return QStringLiteral("%1 was written but does not read back").arg(location());
        return std::nullopt;
    }

    QString location() const override
    {
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                              "Run\\Kesto Orvelle");
    }

private:
    QString command_;
};

} // namespace

// programPath is the .exe that the Run value will start.
std::unique_ptr<Autostart> makeSessionAutostart(const QString& programPath)
{
    return std::make_unique<RunKeyAutostart>(programPath);
}

} // namespace kesto
