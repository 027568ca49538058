#pragma once

#include <QStringList>

namespace ui {

// Who the program comes from, as the About and Help windows list it. The
// addresses are reserved example domains and the numbers are not listed:
// the program has no public contact of its own yet.
inline QStringList contactLines()
{
    return {QStringLiteral("Internet Web Sites:"),
            QStringLiteral("https://www.example.com/"),
            QStringLiteral("https://www.example.org/"),
            QStringLiteral("https://www.example.net/"),
            QStringLiteral("Internet Email addresses:"),
            QStringLiteral("Kesto Soft Mailing List: orvelle-users@example.org"),
            QStringLiteral("support@example.com"),
            QStringLiteral("feedback@example.com"),
            QStringLiteral("bugs@example.com"),
            QStringLiteral("info@example.com"),
            QStringLiteral("Telephone: not listed"),
            QStringLiteral("Mobile: not listed"),
            QStringLiteral("Fax: not listed"),
            QStringLiteral("City and country: not listed"),
            QStringLiteral("   ")};
}

} // namespace ui
