#pragma once
// Small helpers shared by the archive tests: hex conversion and running
// Python as an independent computation.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace qxtest::archive {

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

// What Python makes of Data under WinZip AE-x (mode 1: AES-128, 3: AES-256):
// the counter-mode cipher text (AES-ECB of the little-endian counter blocks
// from 1), its HMAC-SHA1 code cut to 10 bytes and the 2-byte password
// verifier, all in hex. An independent control for the streaming encryptor.
inline std::string pythonAeStream(const QByteArray& password, const QByteArray& salt,
                                  const QByteArray& data, int mode) {
    const int keyLength = 8 * (mode + 1);
    return runPython(std::string(kPyAesEcb) +
                         "import hashlib,hmac,sys\n"
                         "pwd,salt,data=(bytes.fromhex(a) for a in sys.argv[1:4])\n"
                         "n=int(sys.argv[4])\n"
                         "m=hashlib.pbkdf2_hmac('sha1',pwd,salt,1000,2*n+2)\n"
                         "ks=aes_ecb(m[:n],b''.join(i.to_bytes(8,'little')+bytes(8) for i in "
                         "range(1,len(data)//16+2)))\n"
                         "ct=bytes(a^b for a,b in zip(data,ks))\n"
                         "print(ct.hex()+hmac.new(m[n:2*n],ct,'sha1').digest()[:10].hex()+"
                         "m[2*n:2*n+2].hex())\n",
                     {QString::fromLatin1(password.toHex()), QString::fromLatin1(salt.toHex()),
                      QString::fromLatin1(data.toHex()), QString::number(keyLength)});
}

} // namespace qxtest::archive
