#pragma once

#include "platform/autostart.h"
#include "platform/desktop_entry_text.h"

namespace kesto {

// The desktop entry <folder>/com.kestosoft.KestoOrvelle.desktop, which the
// desktop runs at login (XDG autostart). An entry that an earlier version
// wrote under the former id (org.example.KestoOrvelle.desktop) is carried
// over to it whenever the state is read or changed.
class DesktopEntryAutostart : public Autostart
{
public:
    DesktopEntryAutostart(const QString& folder, const QString& programPath);

    bool enabled() const override;
    std::optional<QString> setEnabled(bool on) override;
    QString location() const override { return file_; }

    // The entry's Exec line for the program at `programPath`: the plain
    // name where the user's PATH finds that same program, else its path.
    static QString execLine(const QString& programPath);

private:
    // The program as the entry names it, in Exec and TryExec: the plain
    // name or the path, as for execLine.
    static QString startedProgram(const QString& programPath);
    void setProgramKeys(DesktopEntryText& entry) const;
    std::optional<QString> write(const DesktopEntryText& entry) const;
    void carryOverFormerEntry() const;

    QString folder_;
    QString file_;
    QString formerFile_;
    QString programPath_;
};

} // namespace kesto
