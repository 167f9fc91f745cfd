#pragma once
// Small helpers shared by the test suites: real files in temporary folders.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cstdlib>
#include <optional>
#include <string>

namespace qxtest {

inline QByteArray ReadBytes(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Bytes from a seeded generator: the same for the same seed, and nothing
// that deflate can shrink.
inline QByteArray RandomBytes(qsizetype Size, quint32 Seed) {
    QByteArray b(Size, '\0');
    QRandomGenerator rng(Seed);
    for (auto& c : b)
        c = char(rng.bounded(256));
    return b;
}

// Text from a seeded generator: words and line breaks, which deflate
// shrinks to about a third.
inline QByteArray Words(qsizetype Size, quint32 Seed) {
    static const char* words[] = {"segment", "piece",  "stored", "deflate",
                                  "join",    "stream", "block",  "final"};
    QRandomGenerator rng(Seed);
    QByteArray t;
    while (t.size() < Size) {
        t += words[rng.bounded(8)];
        t += rng.bounded(10) == 0 ? '\n' : ' ';
    }
    t.truncate(Size);
    return t;
}

inline bool WriteBytes(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const QString& Value) : m_name(Name) {
        if (const char* old = std::getenv(Name))
            m_old = std::string(old);
        ::setenv(Name, Value.toLocal8Bit().constData(), 1);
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
