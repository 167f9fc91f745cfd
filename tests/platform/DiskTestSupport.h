#pragma once
// A small tmpfs for a full disk, and the listing that shows what a failed
// save left beside its file. Shared with the fault tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace qxtest::disk {

// Names in Folder other than those given: what a save left behind.
inline QStringList leftovers(const QString& folder, const QStringList& expected) {
    QStringList r;
    for (const QString& n : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot))
        if (!expected.contains(n))
            r << n;
    return r;
}

// A tmpfs of Bytes mounted on a fresh folder for the life of the object;
// mounted() is false (with Why) where the machine refuses the mount.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes) {
        m_path = m_dir.path() + QStringLiteral("/disk");
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0,
                    options.constData()) == 0)
            m_mounted = true;
        else
            m_why = QStringLiteral(
                        "the machine refuses a tmpfs mount (%1); run as root or with CAP_SYS_ADMIN")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& why() const { return m_why; }
    const QString& path() const { return m_path; }

    // Fills the disk to its last bytes with one file, so that the next
    // sizable write fails with ENOSPC.
    void fill() const {
        QFile f(m_path + QStringLiteral("/filler"));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_why;
};

} // namespace qxtest::disk
