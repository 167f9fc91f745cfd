// Archive throughput on 64 MiB of mixed text and random data: entry
// compression against plain zlib compress2 at level 6, AE-2 encryption of the
// deflated entry, and the cost of one AES-256 key derivation (PBKDF2-HMAC-SHA1,
// 1000 iterations, 66 bytes). Prints its figures; asserts nothing.
#include "archive/WinZipAesCrypto.h"
#include "archive/AesZipArchive.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <zlib.h>

#include <chrono>
#include <ctime>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

double MBps(qsizetype Bytes, double Secs) { return double(Bytes) / (1024.0 * 1024.0) / Secs; }

// Alternating runs of English-like text and random bytes, 4 KiB to 64 KiB each.
QByteArray MixedData(qsizetype Size) {
    static const char* words[] = {"archive ", "project ", "version ", "folder ", "encrypt ", "source ",
                                  "pattern ", "history ", "the ",     "and ",    "of ",      "\n"};
    QRandomGenerator rng(2024);
    QByteArray out;
    out.reserve(Size);
    bool text = true;
    while (out.size() < Size) {
        const qsizetype run = 4096 + qsizetype(rng.bounded(60 * 1024));
        const qsizetype end = std::min(Size, out.size() + run);
        if (text) {
            while (out.size() < end)
                out += words[rng.bounded(int(std::size(words)))];
        } else {
            while (out.size() < end)
                out += char(rng.bounded(256));
        }
        out.truncate(end);
        text = !text;
    }
    return out;
}

} // namespace

int main() {
    const qsizetype size = 64 << 20;
    const QByteArray data = MixedData(size);
    std::printf("data: %lld bytes of mixed text and random runs\n", static_cast<long long>(data.size()));

    // zlib compress2 at level 6, the reference for the entry compression.
    // The output buffer is allocated inside the timing, as SetUncompressed does.
    auto t = Clock::now();
    uLongf bound = compressBound(uLong(data.size()));
    QByteArray control(qsizetype(bound), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(control.data()), &bound, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 6);
    const double zlibSecs = Seconds(t);
    std::printf("zlib compress2 level 6:  %8.1f MB/s  (%lu bytes out)\n", MBps(size, zlibSecs),
                static_cast<unsigned long>(bound));

    t = Clock::now();
    const uint32_t crc = CalcCrc32(data);
    std::printf("CalcCrc32 alone:         %8.1f MB/s  (%08x)\n", MBps(size, Seconds(t)), crc);

    TZipFileEx zip;
    zip.AddFile("bench.bin", 0);
    t = Clock::now();
    zip.SetUncompressed(0, data);
    const double setSecs = Seconds(t);
    const qsizetype packed = zip.Files[0].CompressedData.size();
    std::printf("SetUncompressed:         %8.1f MB/s  (%lld bytes out, %.2f x the compress2 time)\n",
                MBps(size, setSecs), static_cast<long long>(packed), setSecs / zlibSecs);

    t = Clock::now();
    const bool ok = zip.EncryptFile(0, "benchmark password");
    const double encSecs = Seconds(t);
    std::printf("EncryptFile (AES-256):   %8.1f MB/s of stored data (%lld bytes)%s\n", MBps(packed, encSecs),
                static_cast<long long>(packed), ok ? "" : "  FAILED");

    // GetUncompressed cannot read the AES entry; inflate is measured on a plain copy.
    TZipFile plain;
    plain.AddFile("bench.bin", 0);
    plain.SetUncompressed(0, data);
    t = Clock::now();
    const QByteArray back = plain.GetUncompressed(0);
    const double getSecs = Seconds(t);
    std::printf("GetUncompressed:         %8.1f MB/s  (%s)\n", MBps(size, getSecs), back == data ? "same" : "DIFFERENT");

    // Key derivation and the counter mode with the processor's instructions
    // (where present) and in the portable forms.
    const int rounds = 200;
    const unsigned char pwd[] = "benchmark password";
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char verifier[2];
    TFCryptContext ctx;
    QByteArray buffer = data;
    for (const bool hardware : {true, false}) {
        SetCryptoHardwareAllowed(hardware);
        const char* form = hardware ? (AesHardwareAvailable() && Sha1HardwareAvailable() ? "AES-NI/SHA-NI" : "hardware unavailable")
                                    : "portable";
        // Processor time, not wall time: the figure should not depend on what
        // else the machine runs.
        const std::clock_t c0 = std::clock();
        for (int k = 0; k < rounds; ++k)
            FCryptInit(3, pwd, sizeof(pwd) - 1, salt, verifier, &ctx);
        const double kdfSecs = double(std::clock() - c0) / CLOCKS_PER_SEC / rounds;
        std::printf("key derivation (mode 3), %-14s %8.3f ms CPU each (PBKDF2-HMAC-SHA1, 1000 iterations, 66 bytes)\n",
                    form, kdfSecs * 1000.0);
        t = Clock::now();
        FCryptEncrypt(reinterpret_cast<unsigned char*>(buffer.data()), std::size_t(buffer.size()), &ctx);
        std::printf("FCryptEncrypt (AES-CTR + HMAC-SHA1), %-14s %8.1f MB/s\n", form, MBps(size, Seconds(t)));
    }
    SetCryptoHardwareAllowed(true);
    return ok && back == data ? 0 : 1;
}
