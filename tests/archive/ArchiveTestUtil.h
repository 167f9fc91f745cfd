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

inline std::string Hex(const unsigned char* Data, std::size_t Length) {
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Length)).toHex().toStdString();
}

inline QByteArray Unhex(const char* Text) { return QByteArray::fromHex(QByteArray(Text)); }

// Runs "python3 -c Script Args..." and returns its trimmed standard output;
// a failure is recorded as a test failure and gives an empty string.
// Python source defining aes_ecb(key, data): AES-ECB by the cryptography
// package when it is installed (Debian: python3-cryptography), otherwise by
// the openssl command.
inline constexpr const char* PyAesEcb =
    "def aes_ecb(key, data):\n"
    "    try:\n"
    "        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
    "    except ImportError:\n"
    "        import subprocess\n"
    "        return subprocess.run(['openssl', 'enc', '-aes-%d-ecb' % (len(key) * 8), '-nopad', '-K', key.hex()],\n"
    "                              input=data, capture_output=True, check=True).stdout\n"
    "    e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()\n"
    "    return e.update(data) + e.finalize()\n";

inline std::string RunPython(const std::string& Script, const QStringList& Args) {
    QProcess p;
    p.start("python3", QStringList{"-c", QString::fromStdString(Script)} + Args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput().trimmed().toStdString();
}

} // namespace ArchiveTest
