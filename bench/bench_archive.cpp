// Archive throughput on 64 MiB of mixed text and random data: entry
// compression against plain zlib compress2 at level 6, AE-2 encryption of the
// deflated entry, and the cost of one AES-256 key derivation (PBKDF2-HMAC-SHA1,
// 1000 iterations, 66 bytes). Prints its figures; asserts nothing.
#include "archive/AesZipArchive.h"
#include "archive/WinZipAesCrypto.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double mbps(qsizetype bytes, double secs) {
    return double(bytes) / (1024.0 * 1024.0) / secs;
}

// Alternating runs of English-like text and random bytes, 4 KiB to 64 KiB each.
QByteArray mixedData(qsizetype size) {
    static const char* words[] = {"archive ", "project ", "version ", "folder ",
                                  "encrypt ", "source ",  "pattern ", "history ",
                                  "the ",     "and ",     "of ",      "\n"};
    QRandomGenerator rng(2024);
    QByteArray out;
    out.reserve(size);
    bool text = true;
    while (out.size() < size) {
        const qsizetype run = 4096 + qsizetype(rng.bounded(60 * 1024));
        const qsizetype end = std::min(size, out.size() + run);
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
    const QByteArray data = mixedData(size);
    std::printf("data: %lld bytes of mixed text and random runs\n",
                static_cast<long long>(data.size()));

    // zlib compress2 at level 6, the reference for the entry compression.
    // The output buffer is allocated inside the timing, as SetUncompressed does.
    auto t = Clock::now();
    uLongf bound = compressBound(uLong(data.size()));
    QByteArray control(qsizetype(bound), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(control.data()), &bound,
              reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 6);
    const double zlibSecs = seconds(t);
    std::printf("zlib compress2 level 6:  %8.1f MB/s  (%lu bytes out)\n", mbps(size, zlibSecs),
                static_cast<unsigned long>(bound));

    t = Clock::now();
    const uint32_t crc = calcCrc32(data);
    std::printf("CalcCrc32 alone:         %8.1f MB/s  (%08x)\n", mbps(size, seconds(t)), crc);

    AesZipArchive zip;
    zip.addFile("bench.bin", 0);
    t = Clock::now();
    zip.setUncompressed(0, data);
    const double setSecs = seconds(t);
    const qsizetype packed = zip.files[0].compressedData.size();
    std::printf(
        "SetUncompressed:         %8.1f MB/s  (%lld bytes out, %.2f x the compress2 time)\n",
        mbps(size, setSecs), static_cast<long long>(packed), setSecs / zlibSecs);

    t = Clock::now();
    const bool ok = zip.encryptFile(0, "benchmark password");
    const double encSecs = seconds(t);
    std::printf("EncryptFile (AES-256):   %8.1f MB/s of stored data (%lld bytes)%s\n",
                mbps(packed, encSecs), static_cast<long long>(packed), ok ? "" : "  FAILED");

    // GetUncompressed cannot read the AES entry; inflate is measured on a plain copy.
    ZipArchive plain;
    plain.addFile("bench.bin", 0);
    plain.setUncompressed(0, data);
    t = Clock::now();
    const QByteArray back = plain.getUncompressed(0);
    const double getSecs = seconds(t);
    std::printf("GetUncompressed:         %8.1f MB/s  (%s)\n", mbps(size, getSecs),
                back == data ? "same" : "DIFFERENT");

    // Key derivation and the counter mode with the processor's instructions
    // (where present) and in the portable forms.
    const int rounds = 200;
    const unsigned char pwd[] = "benchmark password";
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char verifier[2];
    FcryptContext ctx;
    QByteArray buffer = data;
    for (const CryptoPath path : {CryptoPath::Hardware, CryptoPath::Portable}) {
        const char* form =
            path == CryptoPath::Hardware
                ? (aesHardwareAvailable() && sha1HardwareAvailable() ? "AES-NI/SHA-NI"
                                                                     : "hardware unavailable")
                : "portable";
        // Processor time, not wall time: the figure should not depend on what
        // else the machine runs.
        const std::clock_t c0 = std::clock();
        for (int k = 0; k < rounds; ++k)
            fcryptInit(3, pwd, sizeof(pwd) - 1, salt, verifier, &ctx, path);
        const double kdfSecs = double(std::clock() - c0) / CLOCKS_PER_SEC / rounds;
        std::printf("key derivation (mode 3), %-14s %8.3f ms CPU each (PBKDF2-HMAC-SHA1, 1000 "
                    "iterations, 66 bytes)\n",
                    form, kdfSecs * 1000.0);
        t = Clock::now();
        fcryptEncrypt(reinterpret_cast<unsigned char*>(buffer.data()), std::size_t(buffer.size()),
                      &ctx);
        std::printf("FCryptEncrypt (AES-CTR + HMAC-SHA1), %-14s %8.1f MB/s\n", form,
                    mbps(size, seconds(t)));
    }
    return ok && back == data ? 0 : 1;
}
