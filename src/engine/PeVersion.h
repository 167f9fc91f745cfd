#pragma once
// Reader for the version resource of Windows PE files (.exe, .dll, 32- and
// 64-bit). It follows the Microsoft PE/COFF specification ("The .rsrc
// Section") and the VS_VERSIONINFO / VS_FIXEDFILEINFO layout of the Win32
// version API. Every read is checked against the bytes that are there, so a
// damaged or hostile file yields "no version", never a crash or a hang.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The four 16-bit numbers of VS_FIXEDFILEINFO's file version:
// dwFileVersionMS = Major << 16 | Minor, dwFileVersionLS = Release << 16 | Build.
struct PeFileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t release = 0;
    uint16_t build = 0;
};

// True when the file is a PE image whose resource tree holds an RT_VERSION
// resource with a valid VS_FIXEDFILEINFO; Version then holds its numbers.
// Any other file (missing, unreadable, not PE, no resource, damaged) gives false.
bool readPeFileVersion(const QString& path, PeFileVersion& version);

// The same on an image already in memory (Size bytes at Data).
bool readPeFileVersion(const unsigned char* data, std::size_t size, PeFileVersion& version);
