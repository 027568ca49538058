#pragma once

// A file system of 64 KiB of the test's own, a tmpfs mounted on a temporary
// folder, which the test fills or makes read-only: a full and a read-only
// disk as the kernel makes them, with their real errors. Mounting needs the
// right to mount (root); without it the disk is not there and says why.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace support {

class SmallDisk
{
public:
    SmallDisk()
    {
        if (!place_.isValid()) {
            whyNot_ = place_.errorString();
            return;
        }
        mounted_ = ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs",
                           MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
        if (!mounted_)
            whyNot_ = QStringLiteral("a 64 KiB tmpfs cannot be mounted here: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString whyNot() const { return whyNot_; }
    QString path() const { return place_.path(); }
    QString filePath(const QString& name) const { return place_.filePath(name); }

    // Takes every byte left but `spareBlocks` blocks of 4 KiB. False when
    // the disk did not fill.
    bool fill(int spareBlocks = 0)
    {
        QFile spare(filePath(QStringLiteral(".spare")));
        if (!spare.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            spare.write(QByteArray(4096 * spareBlocks, 's')) != 4096 * spareBlocks)
            return false;
        spare.close();
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
        filler.close();
        return QFile::remove(spare.fileName());
    }

    // Gives back what fill() took.
    bool makeRoom() { return QFile::remove(filePath(QStringLiteral(".filler"))); }

    bool makeReadOnly(bool readOnly = true)
    {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", flags,
                       "size=64k,mode=0755") == 0;
    }

private:
    QTemporaryDir place_;
    bool mounted_ = false;
    QString whyNot_;
};

} // namespace support
