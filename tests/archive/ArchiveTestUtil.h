#pragma once
// Small helpers shared by the archive tests: hex conversion and running
// Python as an independent computation.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace ArchiveTest {

inline std::string hex(const unsigned char* data, std::size_t length) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)).toHex().toStdString();
}

inline QByteArray unhex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Runs "python3 -c Script Args..." and returns its trimmed standard output;
// a failure is recorded as a test failure and gives an empty string.
// Python source defining aes_ecb(key, data): AES-ECB by the cryptography
// package when it is installed (Debian: python3-cryptography), otherwise by
// the openssl command.
inline constexpr const char* kPyAesEcb =
    "def aes_ecb(key, data):\n"
    "    try:\n"
    "        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
    "    except ImportError:\n"
    "        import subprocess\n"
    "        return subprocess.run(['openssl', 'enc', '-aes-%d-ecb' % (len(key) * 8), '-nopad', "
    "'-K', key.hex()],\n"
    "                              input=data, capture_output=True, check=True).stdout\n"
    "    e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()\n"
    "    return e.update(data) + e.finalize()\n";

inline std::string runPython(const std::string& script, const QStringList& args) {
    QProcess p;
    p.start("python3", QStringList{"-c", QString::fromStdString(script)} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput().trimmed().toStdString();
}

} // namespace ArchiveTest
