// POSIX implementation of the operating-system services (Linux).
#include "platform/Platform.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/random.h>

namespace Platform {

namespace {
WriteFaultHook& faultHook() {
    static WriteFaultHook hook;
    return hook;
}
} // namespace

void SetWriteFaultHook(WriteFaultHook Hook) { faultHook() = std::move(Hook); }

QByteArray ReadWholeFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw EPlatformError(file.errorString().toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EPlatformError(file.errorString().toStdString());
    return data;
}

void WriteFileAtomic(const QString& Path, const QByteArray& Data) {
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        throw EPlatformError(file.errorString().toStdString());
    // Written in slices so that the fault hook can fail the save part-way.
    constexpr qint64 slice = 1 << 20;
    qint64 written = 0;
    while (written < Data.size()) {
        const qint64 n = std::min<qint64>(slice, Data.size() - written);
        if (file.write(Data.constData() + written, n) != n) {
            const auto msg = file.errorString();
            file.cancelWriting();
            throw EPlatformError(msg.toStdString());
        }
        written += n;
        if (faultHook() && !faultHook()(Path, written)) {
            file.cancelWriting();
            throw EPlatformError("Write error injected");
        }
    }
    if (!file.commit())
        throw EPlatformError(file.errorString().toStdString());
}

bool PerformanceCounter(int64_t& Value) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    Value = int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    return true;
}

uint32_t TickCount() {
    int64_t ns = 0;
    PerformanceCounter(ns);
    return uint32_t(ns / 1'000'000);
}

void SecureRandom(void* Buffer, std::size_t Size) {
    auto* p = static_cast<unsigned char*>(Buffer);
    while (Size > 0) {
        const ssize_t n = getrandom(p, Size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EPlatformError(std::strerror(errno));
        }
        p += n;
        Size -= std::size_t(n);
    }
}

} // namespace Platform
