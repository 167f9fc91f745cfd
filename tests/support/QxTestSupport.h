#pragma once
// Small helpers shared by the test suites: real files in temporary folders.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qxtest {

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Bytes from a seeded generator: the same for the same seed, and nothing
// that deflate can shrink.
inline QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray b(size, '\0');
    QRandomGenerator rng(seed);
    for (auto& c : b)
        c = char(rng.bounded(256));
    return b;
}

// Text from a seeded generator: words and line breaks, which deflate
// shrinks to about a third.
inline QByteArray words(qsizetype size, quint32 seed) {
    static const char* words[] = {"segment", "piece",  "stored", "deflate",
                                  "join",    "stream", "block",  "final"};
    QRandomGenerator rng(seed);
    QByteArray t;
    while (t.size() < size) {
        t += words[rng.bounded(8)];
        t += rng.bounded(10) == 0 ? '\n' : ' ';
    }
    t.truncate(size);
    return t;
}

inline bool writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Writes Data to Path, making its folders first; returns Path.
inline QString createFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    if (!writeBytes(path, data))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Adds an entry Name holding Data (attributes 0) to an archive being made.
template <typename Archive>
void addEntry(Archive& zip, const QByteArray& name, const QByteArray& data) {
    zip.addFile(name, 0);
    zip.setUncompressed(zip.count() - 1, data);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = std::string(old);
        ::setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace qxtest
