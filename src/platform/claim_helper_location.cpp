#include "platform/claim_helper_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kesto {

std::string findClaimHelper()
{
    if (!QCoreApplication::instance())
        return {};
    // Only beside our own executable, never through PATH.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString name = QString::fromLatin1(kClaimHelperName);
    for (const QString& candidate :
         {programDir.filePath(name),
          programDir.filePath(QStringLiteral(KESTO_INSTALLED_HELPER_DIR "/") + name)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return QDir::cleanPath(info.absoluteFilePath()).toStdString();
    }
    return {};
}

} // namespace kesto
