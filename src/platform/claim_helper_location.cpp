/*
 * Looks for the claim helper only beside the running executable and in the install helper folder
 * under it, and records each place it checked. searchClaimHelper returns the first regular
 * executable file it finds, or else a problem and the places it looked. findClaimHelper keeps just
 * the path, which is empty when nothing was found.
 */
#include "platform/claim_helper_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kesto {

ClaimHelperSearch searchClaimHelper()
{
    if (!QCoreApplication::instance())
        return {{}, "not found", "(no program path known)"};
    // Only beside our own executable, never through PATH.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString name = QString::fromLatin1(kClaimHelperName);
    ClaimHelperSearch search{{}, "not found", {}};
    for (const QString& candidate :
         {programDir.filePath(name),
          programDir.filePath(QStringLiteral(KESTO_INSTALLED_HELPER_DIR "/") + name)}) {
        const QFileInfo info(candidate);
        const std::string place = QDir::cleanPath(info.absoluteFilePath()).toStdString();
        // Places are joined with commas, e.g. "/a/x, /a/lib/x".
        search.lookedAt += (search.lookedAt.empty() ? "" : ", ") + place;
        if (info.isFile() && info.isExecutable())
            return {place, {}, search.lookedAt};
        // A candidate that exists but cannot run changes the problem to "not executable".
        if (info.exists())
            search.problem = "not executable";
    }
    return search;
}

std::string findClaimHelper()
{
    return searchClaimHelper().path;
}

} // namespace kesto
