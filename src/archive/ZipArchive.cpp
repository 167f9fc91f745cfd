#include "archive/ZipArchive.h"

#include "archive/ZipDeflate.h"
#include "platform/Platform.h"

#include <QBuffer>
#include <QHash>

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t VersionTwo = 20;

bool isAsciiOnly(const QByteArray& Name) {
    for (char c : Name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Info-ZIP unzip 6.0 reads every name of an MS-DOS-host entry as CP437 and
// translates it, bit 11 or not (its Ext_ASCII_TO_Native), which garbles UTF-8
// names. A non-ASCII name is therefore written as made on a Unix host
// (APPNOTE 4.4.2.2, host 3), whose attributes are a file mode.
uint16_t madeByFor(const QByteArray& Name) {
    return isAsciiOnly(Name) ? VersionTwo : uint16_t(3 << 8 | VersionTwo);
}

uint32_t attributesFor(uint16_t MadeBy, uint32_t Attributes) {
    constexpr uint32_t regularFile = 0100644; // S_IFREG | rw-r--r--
    if ((MadeBy >> 8) == 3 && (Attributes >> 16) == 0)
        Attributes |= regularFile << 16;
    return Attributes;
}

// APPNOTE 4.4.17.1 wants '/', but archives made on Windows may hold '\';
// both name the same path, and nothing else is folded.
char unifySeparator(char c) {
    return c == '\\' ? '/' : c;
}

std::string quoted(const QByteArray& Name) {
    return "\"" + Name.toStdString() + "\"";
}

// What makes a name put its file outside the folder it is extracted into,
// or nowhere (APPNOTE 4.4.17.1: a relative path, no drive or device).
enum class NameFault { None, Empty, LeadingSeparator, Drive, ParentSegment };

NameFault nameFault(const QByteArray& Name) {
    if (Name.isEmpty())
        return NameFault::Empty;
    if (Name.startsWith('/') || Name.startsWith('\\'))
        return NameFault::LeadingSeparator;
    if (Name.size() >= 2 && Name[1] == ':')
        return NameFault::Drive;
    for (const QByteArray& segment : TZipFile::NameKey(Name).split('/'))
        if (segment == "..")
            return NameFault::ParentSegment;
    return NameFault::None;
}

const char* faultText(NameFault Fault) {
    switch (Fault) {
    case NameFault::Empty:
        return "it is empty";
    case NameFault::LeadingSeparator:
        return "it starts with a separator";
    case NameFault::Drive:
        return "it names a drive";
    case NameFault::ParentSegment:
        return "it holds a \"..\" segment";
    case NameFault::None:
        break;
    }
    return "";
}

// Bounded little-endian reader over the loaded bytes: every read checks what
// remains first, so a lying length can neither read past the end nor make us
// allocate more than the input holds.
class TReader {
public:
    explicit TReader(const QByteArray& Bytes) : m_bytes(Bytes) {}

    qsizetype Pos() const { return m_pos; }
    qsizetype Remaining() const { return m_bytes.size() - m_pos; }

    bool Has(qsizetype n) const { return n >= 0 && n <= Remaining(); }

    uint32_t PeekU32() const {
        uint32_t v = 0;
        if (Has(4))
            std::memcpy(&v, m_bytes.constData() + m_pos, 4);
        return v;
    }

    template <typename T> void ReadRaw(T& Out, const char* What) {
        Need(qsizetype(sizeof(T)), What);
        std::memcpy(&Out, m_bytes.constData() + m_pos, sizeof(T));
        m_pos += qsizetype(sizeof(T));
    }

    QByteArray ReadBytes(qsizetype n, const char* What) {
        Need(n, What);
        QByteArray out = m_bytes.mid(m_pos, n);
        m_pos += n;
        return out;
    }

    void Need(qsizetype n, const char* What) const {
        if (!Has(n))
            throw EZipFileIncomplete(std::string("the archive ends inside ") + What);
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

// Walks the extra-field blocks (APPNOTE 4.5.1: 2-byte ID, 2-byte size, data)
// and reports a ZIP64 block or a block that runs past the field.
void checkExtraField(const QByteArray& Extra, const QByteArray& Name) {
    qsizetype p = 0;
    while (p < Extra.size()) {
        if (Extra.size() - p < 4)
            throw EZipFileIncomplete("the extra field of " + quoted(Name) + " is cut short");
        uint16_t id = 0, size = 0;
        std::memcpy(&id, Extra.constData() + p, 2);
        std::memcpy(&size, Extra.constData() + p + 2, 2);
        if (size > Extra.size() - p - 4)
            throw EZipFileIncomplete("an extra block of " + quoted(Name) + " runs past its field");
        if (id == 0x0001)
            throw EZipFileIncomplete(quoted(Name) + " has ZIP64 sizes, which are not supported");
        if (id == TZipFile::AesExtraId) {
            // WinZip AE-x field: version, "AE", strength 1..3, real method.
            if (size != 7)
                throw EZipFileIncomplete("the AES extra field of " + quoted(Name) +
                                         " is malformed");
            const auto strength = static_cast<unsigned char>(Extra[p + 8]);
            if (strength < 1 || strength > 3)
                throw EZipFileIncomplete("the AES extra field of " + quoted(Name) +
                                         " names an unknown key strength");
        }
        p += 4 + size;
    }
}

// The extra field without its WinZip AES block (ID 0x9901): once an entry is
// plain deflate data again, that block would claim an encryption it lacks.
// A field whose blocks do not parse is left as it is.
QByteArray withoutAesBlock(const QByteArray& Extra) {
    QByteArray kept;
    qsizetype p = 0;
    while (p < Extra.size()) {
        if (Extra.size() - p < 4)
            return Extra;
        uint16_t id = 0, size = 0;
        std::memcpy(&id, Extra.constData() + p, 2);
        std::memcpy(&size, Extra.constData() + p + 2, 2);
        if (size > Extra.size() - p - 4)
            return Extra;
        if (id != TZipFile::AesExtraId)
            kept += Extra.mid(p, 4 + size);
        p += 4 + size;
    }
    return kept;
}

void checkHeaderForLoad(const TCommonFileHeader& H, const QByteArray& Name) {
    if (H.GeneralPurposeBitFlag & TZipFile::FlagDataDescriptor)
        throw EZipFileIncomplete(quoted(Name) +
                                 " keeps its sizes in a data descriptor, which is not supported");
    if (H.CompressedSize == 0xFFFFFFFFu || H.UncompressedSize == 0xFFFFFFFFu)
        throw EZipFileIncomplete(quoted(Name) + " has ZIP64 sizes, which are not supported");
}

// The record that must come next, or a report naming what came instead.
void expectRecord(const TReader& R, uint32_t Expected) {
    if (!R.Has(4))
        throw EZipFileIncomplete("the archive ends before its end record");
    const uint32_t word = R.PeekU32();
    if (word == Expected || word == TEndOfCentralDir::Signature)
        return;
    switch (word) {
    case 0x08074B50:
        throw EZipFileIncomplete("the archive holds data descriptors, which are not supported");
    case 0x06064B50:
    case 0x07064B50:
        throw EZipFileIncomplete("the archive has ZIP64 records, which are not supported");
    default:
        throw EZipFileIncomplete("the archive holds records of an unexpected kind");
    }
}

} // namespace

uint32_t CalcCrc32(const char* Data, std::size_t Length, uint32_t Crc) {
    return ZipDeflate::Crc32(Data, Length, Crc);
}

uint32_t CalcCrc32(const QByteArray& Data) {
    return CalcCrc32(Data.constData(), std::size_t(Data.size()));
}

uint32_t DateTimeToDosTimeDate(const QDateTime& Local) {
    constexpr uint32_t earliest = (1u << 5 | 1u) << 16; // 1980-01-01 00:00:00
    if (!Local.isValid())
        return earliest;
    const QDate d = Local.date();
    const QTime t = Local.time();
    if (d.year() < 1980)
        return earliest;
    if (d.year() > 2107)
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    const uint32_t dosTime =
        uint32_t(t.hour()) * 2048 + uint32_t(t.minute()) * 32 + uint32_t(t.second()) / 2;
    const uint32_t dosDate =
        uint32_t(d.year() - 1980) * 512 + uint32_t(d.month()) * 32 + uint32_t(d.day());
    return dosDate << 16 | dosTime;
}

QDateTime DosTimeDateToDateTime(uint32_t Dos) {
    const uint32_t dosTime = Dos & 0xFFFF;
    const uint32_t dosDate = Dos >> 16;
    const QDate d(int(dosDate >> 9) + 1980, int(dosDate >> 5 & 15), int(dosDate & 31));
    const QTime t(int(dosTime >> 11), int(dosTime >> 5 & 63), int(dosTime & 31) * 2);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::LocalTime);
}

QByteArray TZipFile::NameKey(const QByteArray& Name) {
    QByteArray key = Name;
    key.replace('\\', '/');
    return key;
}

QByteArray TZipFile::ExtraBlock(const QByteArray& Extra, uint16_t Id) {
    qsizetype p = 0;
    while (Extra.size() - p >= 4) {
        uint16_t id = 0, size = 0;
        std::memcpy(&id, Extra.constData() + p, 2);
        std::memcpy(&size, Extra.constData() + p + 2, 2);
        if (size > Extra.size() - p - 4)
            break;
        if (id == Id)
            return Extra.mid(p, 4 + size);
        p += 4 + size;
    }
    return {};
}

void TZipFile::CheckEntryName(const QByteArray& Name) {
    const NameFault fault = nameFault(Name);
    if (fault == NameFault::Empty)
        throw EZipFileError("An entry name must not be empty.");
    if (std::size_t(Name.size()) > MaxNameLength)
        throw EZipFileLimitError("The entry name " + quoted(Name.left(64)) +
                                 "... is longer than 65535 bytes.");
    switch (fault) {
    case NameFault::LeadingSeparator:
        throw EZipFileError("The entry name " + quoted(Name) + " must not start with a separator.");
    case NameFault::Drive:
        throw EZipFileError("The entry name " + quoted(Name) + " must not name a drive.");
    case NameFault::ParentSegment:
        throw EZipFileError("The entry name " + quoted(Name) + " must not hold a \"..\" segment.");
    case NameFault::Empty:
    case NameFault::None:
        break;
    }
}

void TZipFile::CheckIndex(int i) const {
    if (i < 0 || i >= GetCount())
        throw EZipFileError("Index out of range.");
}

void TZipFile::SyncCentral(int i) {
    TFileHeader& c = CentralDirectory[std::size_t(i)];
    const TLocalFile& l = Files[std::size_t(i)];
    c.CentralFileHeaderSignature = TFileHeader::Signature;
    c.CommonFileHeader = l.CommonFileHeader;
    c.filename = l.filename;
    c.extrafield = l.extrafield;
}

void TZipFile::AddFile(const QByteArray& Name, uint32_t m_attribute) {
    CheckEntryName(Name);
    if (Files.size() >= MaxEntries)
        throw EZipFileLimitError("An archive holds at most 65535 entries.");

    TLocalFile l;
    l.LocalFileHeaderSignature = TLocalFile::Signature;
    auto& h = l.CommonFileHeader;
    h.VersionNeededToExtract = VersionTwo;
    // APPNOTE 4.4.4 bit 11: only names that need it carry the UTF-8 mark, so
    // ASCII names stay exactly as older readers expect them.
    h.GeneralPurposeBitFlag = isAsciiOnly(Name) ? 0 : FlagUtf8;
    h.CompressionMethod = MethodDeflate;
    h.LastModFileTimeDate = DateTimeToDosTimeDate(QDateTime::currentDateTime());
    h.FilenameLength = uint16_t(Name.size());
    l.filename = Name;

    TFileHeader c;
    c.CentralFileHeaderSignature = TFileHeader::Signature;
    c.VersionMadeBy = madeByFor(Name);
    c.CommonFileHeader = h;
    c.ExternalFileAttributes = attributesFor(c.VersionMadeBy, m_attribute);
    c.filename = Name;

    Files.push_back(std::move(l));
    CentralDirectory.push_back(std::move(c));
}

void TZipFile::SetUncompressed(int i, const QByteArray& Value) {
    CheckIndex(i);
    SetPrepared(i, PrepareContent(Value));
}

TPreparedEntry TZipFile::PrepareContent(const QByteArray& Value) {
    TPreparedEntry p;
    p.UncompressedSize = uint64_t(Value.size());
    if (p.UncompressedSize > MaxSize)
        return p;
    p.Crc32 = CalcCrc32(Value);
    p.Data = ZipDeflate::Compress(Value);
    return p;
}

TPreparedEntry TZipFile::PrepareSegments(uint64_t Size, const ZipDeflate::SegmentReader& Read) {
    if (Size == 0)
        return PrepareContent(QByteArray());
    TPreparedEntry p;
    p.UncompressedSize = Size;
    if (Size > MaxSize)
        return p;
    p.Data = ZipDeflate::CompressSegmented(Size, Read, 0, 0, ZipDeflate::BuildSegmentSize,
                                           ZipDeflate::BuildPieceSize, 0, &p.Crc32);
    return p;
}

void TZipFile::SetPrepared(int i, TPreparedEntry Prepared) {
    CheckIndex(i);
    if (Prepared.Encrypted)
        throw EZipFileError("The entry " + quoted(GetName(i)) +
                            " was prepared encrypted, which this archive cannot take.");
    if (Prepared.UncompressedSize > MaxSize)
        throw EZipFileLimitError("The content of " + quoted(GetName(i)) + " is 4 GiB or more.");
    if (uint64_t(Prepared.Data.size()) > MaxSize)
        throw EZipFileLimitError("The compressed content of " + quoted(GetName(i)) +
                                 " is 4 GiB or more.");
    SetPlainHeaders(i, Prepared.Crc32, Prepared.UncompressedSize, std::move(Prepared.Data));
}

void TZipFile::SetPlainHeaders(int i, uint32_t Crc, uint64_t UncompressedSize, QByteArray Data) {
    TLocalFile& l = Files[std::size_t(i)];
    auto& h = l.CommonFileHeader;
    l.extrafield = withoutAesBlock(l.extrafield);
    h.VersionNeededToExtract = VersionTwo;
    h.GeneralPurposeBitFlag = h.GeneralPurposeBitFlag & FlagUtf8;
    h.CompressionMethod = MethodDeflate;
    h.LastModFileTimeDate = DateTimeToDosTimeDate(QDateTime::currentDateTime());
    h.Crc32 = Crc;
    h.CompressedSize = uint32_t(Data.size());
    h.UncompressedSize = uint32_t(UncompressedSize);
    h.FilenameLength = uint16_t(l.filename.size());
    h.ExtraFieldLength = uint16_t(l.extrafield.size());
    l.LocalFileHeaderSignature = TLocalFile::Signature;
    l.CompressedData = std::move(Data);

    TFileHeader& c = CentralDirectory[std::size_t(i)];
    c.VersionMadeBy = madeByFor(l.filename);
    c.ExternalFileAttributes = attributesFor(c.VersionMadeBy, c.ExternalFileAttributes);
    c.FileCommentLength = 0;
    c.DiskNumberStart = 0;
    c.InternalFileAttributes = 0;
    c.RelativeOffsetOfLocalHeader = 0;
    c.fileComment.clear();
    SyncCentral(i);
}

QByteArray TZipFile::GetUncompressed(int i) const {
    CheckIndex(i);
    const TLocalFile& l = Files[std::size_t(i)];
    const auto& h = l.CommonFileHeader;
    QByteArray content;
    switch (h.CompressionMethod) {
    case MethodDeflate:
        content = ZipDeflate::Decompress(l.CompressedData, h.UncompressedSize);
        break;
    case MethodStored:
        // Entries of other writers (folders, incompressible files) may be stored.
        if (uint64_t(l.CompressedData.size()) == h.UncompressedSize)
            content = l.CompressedData;
        break;
    default:
        throw EZipFileError("The entry " + quoted(l.filename) + " uses compression method " +
                            std::to_string(h.CompressionMethod) + ", which cannot be read here.");
    }
    if (CalcCrc32(content) != h.Crc32)
        throw EZipFileCRCError("CRC Error in " + quoted(l.filename) + ".");
    return content;
}

QDateTime TZipFile::GetDateTime(int i) const {
    CheckIndex(i);
    return DosTimeDateToDateTime(Files[std::size_t(i)].CommonFileHeader.LastModFileTimeDate);
}

void TZipFile::SetDateTime(int i, const QDateTime& Value) {
    CheckIndex(i);
    SetDosDateTime(i, DateTimeToDosTimeDate(Value));
}

void TZipFile::SetDosDateTime(int i, uint32_t DosTimeDate) {
    CheckIndex(i);
    Files[std::size_t(i)].CommonFileHeader.LastModFileTimeDate = DosTimeDate;
    CentralDirectory[std::size_t(i)].CommonFileHeader.LastModFileTimeDate = DosTimeDate;
}

QByteArray TZipFile::GetName(int i) const {
    CheckIndex(i);
    return Files[std::size_t(i)].filename;
}

void TZipFile::SetName(int i, const QByteArray& Value) {
    CheckIndex(i);
    CheckEntryName(Value);
    for (auto* h : {&Files[std::size_t(i)].CommonFileHeader,
                    &CentralDirectory[std::size_t(i)].CommonFileHeader}) {
        h->FilenameLength = uint16_t(Value.size());
        h->GeneralPurposeBitFlag =
            uint16_t((h->GeneralPurposeBitFlag & ~FlagUtf8) | (isAsciiOnly(Value) ? 0 : FlagUtf8));
    }
    Files[std::size_t(i)].filename = Value;
    TFileHeader& c = CentralDirectory[std::size_t(i)];
    c.filename = Value;
    c.VersionMadeBy = madeByFor(Value);
    c.ExternalFileAttributes = attributesFor(c.VersionMadeBy, c.ExternalFileAttributes);
}

int TZipFile::IndexOfName(const QByteArray& Name) const {
    for (std::size_t k = 0; k < Files.size(); ++k) {
        const QByteArray& n = Files[k].filename;
        if (n.size() != Name.size())
            continue;
        bool same = true;
        for (qsizetype p = 0; p < n.size() && same; ++p)
            same = unifySeparator(n[p]) == unifySeparator(Name[p]);
        if (same)
            return int(k);
    }
    return -1;
}

uint64_t TZipFile::CheckLayout(uint64_t BaseOffset) const {
    if (Files.size() != CentralDirectory.size())
        throw EZipFileError("The central directory does not match the entries.");
    if (Files.size() > MaxEntries)
        throw EZipFileLimitError("An archive holds at most 65535 entries.");
    if (std::size_t(ZipFileComment.size()) > 0xFFFF)
        throw EZipFileLimitError("The archive comment is longer than 65535 bytes.");

    // Lay the archive out first so that no limit is found after bytes are out.
    uint64_t pos = BaseOffset;
    for (std::size_t k = 0; k < Files.size(); ++k) {
        const TLocalFile& l = Files[k];
        const auto& h = l.CommonFileHeader;
        if (h.FilenameLength != l.filename.size() || h.ExtraFieldLength != l.extrafield.size() ||
            h.CompressedSize != uint64_t(l.CompressedData.size()))
            throw EZipFileError("The header of " + quoted(l.filename) +
                                " does not match its name, extra field or data.");
        if (pos > MaxSize)
            throw EZipFileLimitError("The archive would reach 4 GiB at " + quoted(l.filename) +
                                     ".");
        pos += TLocalFile::FixedSize + uint64_t(l.filename.size()) + uint64_t(l.extrafield.size()) +
               uint64_t(l.CompressedData.size());
    }
    const uint64_t centralStart = pos;
    for (const TFileHeader& c : CentralDirectory) {
        if (c.filename.size() > 0xFFFF || c.extrafield.size() > 0xFFFF ||
            c.fileComment.size() > 0xFFFF)
            throw EZipFileLimitError("A central record of " + quoted(c.filename) +
                                     " has a field longer than 65535 bytes.");
        pos += TFileHeader::FixedSize + uint64_t(c.filename.size()) +
               uint64_t(c.extrafield.size()) + uint64_t(c.fileComment.size());
    }
    if (centralStart > MaxSize || pos - centralStart > MaxSize)
        throw EZipFileLimitError("The archive would reach 4 GiB.");
    return pos + sizeof(TEndOfCentralDir) + uint64_t(ZipFileComment.size()) - BaseOffset;
}

void TZipFile::AppendLocalRecord(QByteArray& Out, const TLocalFile& L) {
    const uint32_t signature = TLocalFile::Signature;
    Out.append(reinterpret_cast<const char*>(&signature), sizeof(signature));
    Out.append(reinterpret_cast<const char*>(&L.CommonFileHeader), sizeof(L.CommonFileHeader));
    Out.append(L.filename);
    Out.append(L.extrafield);
}

std::vector<QByteArrayView> TZipFile::Layout(uint64_t BaseOffset, QByteArray& Records) {
    const uint64_t total = CheckLayout(BaseOffset);
    uint64_t dataBytes = 0;
    for (const TLocalFile& l : Files)
        dataBytes += uint64_t(l.CompressedData.size());

    // Every record goes into one buffer, reserved whole so that it never
    // moves; the pieces are (offset, length) in it or an entry's data, and
    // become views once the buffer is complete.
    Records.clear();
    Records.reserve(qsizetype(total - dataBytes));
    struct Piece {
        const QByteArray* Data; // null: Records from Offset
        qsizetype Offset;
        qsizetype Length;
    };
    std::vector<Piece> pieces;
    pieces.reserve(2 * Files.size() + 1);
    qsizetype runStart = 0;
    auto put = [&Records](const auto& v) {
        Records.append(reinterpret_cast<const char*>(&v), sizeof(v));
    };
    auto closeRun = [&] {
        if (Records.size() > runStart)
            pieces.push_back({nullptr, runStart, Records.size() - runStart});
        runStart = Records.size();
    };

    uint64_t pos = BaseOffset;
    for (std::size_t k = 0; k < Files.size(); ++k) {
        const TLocalFile& l = Files[k];
        CentralDirectory[k].RelativeOffsetOfLocalHeader = uint32_t(pos);
        AppendLocalRecord(Records, l);
        closeRun();
        if (!l.CompressedData.isEmpty())
            pieces.push_back({&l.CompressedData, 0, l.CompressedData.size()});
        pos += TLocalFile::FixedSize + uint64_t(l.filename.size()) + uint64_t(l.extrafield.size()) +
               uint64_t(l.CompressedData.size());
    }
    EndOfCentralDirectory.OffsetOfStartOfCentralDirectory = uint32_t(pos);
    const qsizetype centralStart = Records.size();
    for (TFileHeader& c : CentralDirectory) {
        // A loaded record keeps its own lengths only when they match its bytes.
        c.CommonFileHeader.FilenameLength = uint16_t(c.filename.size());
        c.CommonFileHeader.ExtraFieldLength = uint16_t(c.extrafield.size());
        c.FileCommentLength = uint16_t(c.fileComment.size());
        put(TFileHeader::Signature);
        put(c.VersionMadeBy);
        put(c.CommonFileHeader);
        const TCentralTail tail{c.FileCommentLength, c.DiskNumberStart, c.InternalFileAttributes,
                                c.ExternalFileAttributes, c.RelativeOffsetOfLocalHeader};
        put(tail);
        Records.append(c.filename);
        Records.append(c.extrafield);
        Records.append(c.fileComment);
    }
    auto& e = EndOfCentralDirectory;
    e.EndOfCentralDirSignature = TEndOfCentralDir::Signature;
    e.NumberOfThisDisk = 0;
    e.NumberOfTheDiskWithTheStart = 0;
    e.TotalNumberOfEntriesOnThisDisk = uint16_t(Files.size());
    e.TotalNumberOfEntries = uint16_t(Files.size());
    e.SizeOfTheCentralDirectory = uint32_t(Records.size() - centralStart);
    e.ZipfileCommentLength = uint16_t(ZipFileComment.size());
    put(e);
    Records.append(ZipFileComment);
    closeRun();

    std::vector<QByteArrayView> views;
    views.reserve(pieces.size());
    for (const Piece& p : pieces)
        views.emplace_back((p.Data ? p.Data->constData() : Records.constData()) + p.Offset,
                           p.Length);
    return views;
}

QByteArray TZipFile::SaveToBytes(uint64_t BaseOffset) {
    QByteArray records;
    const std::vector<QByteArrayView> pieces = Layout(BaseOffset, records);
    QByteArray out;
    qsizetype total = 0;
    for (const QByteArrayView& p : pieces)
        total += p.size();
    out.reserve(total);
    for (const QByteArrayView& p : pieces)
        out.append(p);
    return out;
}

void TZipFile::SaveToStream(QIODevice& ZipFileStream) {
    const QByteArray bytes = SaveToBytes(uint64_t(ZipFileStream.pos()));
    if (ZipFileStream.write(bytes) != bytes.size())
        throw EZipFileError("Writing the archive failed: " +
                            ZipFileStream.errorString().toStdString());
}

void TZipFile::SaveToFile(const QString& filename) {
    // Written piece by piece: the archive is not copied into one buffer first,
    // so a save needs little memory beyond the archive itself.
    QByteArray records;
    Platform::WriteFileAtomic(filename, Layout(0, records));
}

void TZipFile::LoadFromStream(QIODevice& ZipFileStream) {
    const uint64_t base = uint64_t(ZipFileStream.pos());
    const QByteArray bytes = ZipFileStream.readAll();
    if (ZipFileStream.bytesAvailable() > 0 ||
        (!ZipFileStream.isSequential() && !ZipFileStream.atEnd()))
        throw EZipFileIncomplete("The archive cannot be read whole: reading stopped early: " +
                                 ZipFileStream.errorString().toStdString());
    LoadFromBytes(bytes, base);
}

void TZipFile::LoadFromFile(const QString& filename) {
    const QByteArray bytes = Platform::ReadWholeFile(filename);
    try {
        LoadParsed(bytes, 0);
    } catch (const EZipFileIncomplete& e) {
        throw EZipFileIncomplete("The archive \"" + filename.toStdString() +
                                 "\" cannot be read whole: " + e.what() + ".");
    }
}

void TZipFile::LoadFromBytes(const QByteArray& Bytes, uint64_t BaseOffset) {
    try {
        LoadParsed(Bytes, BaseOffset);
    } catch (const EZipFileIncomplete& e) {
        throw EZipFileIncomplete(std::string("The archive cannot be read whole: ") + e.what() +
                                 ".");
    }
}

void TZipFile::LoadParsed(const QByteArray& Bytes, uint64_t BaseOffset) {
    // Parsed into fresh tables and swapped in at the end, so a refused archive
    // leaves this instance as it was.
    std::vector<TLocalFile> files;
    std::vector<TFileHeader> central;
    std::vector<uint64_t> localOffsets;
    TEndOfCentralDir end;
    TReader r(Bytes);

    if (Bytes.isEmpty())
        throw EZipFileIncomplete("the file is empty, not a ZIP archive");
    if (!r.Has(4))
        throw EZipFileIncomplete("the file is too short to be a ZIP archive");
    const uint32_t first = r.PeekU32();
    if (first != TLocalFile::Signature && first != TEndOfCentralDir::Signature)
        throw EZipFileIncomplete("the file does not start with a ZIP record");

    // Names already seen, '\' read as '/', with the first entry of each.
    QHash<QByteArray, std::size_t> seen;

    // APPNOTE 4.3.7: local headers back to back, each followed by its data.
    while (r.Has(4) && r.PeekU32() == TLocalFile::Signature) {
        if (files.size() >= MaxEntries)
            throw EZipFileIncomplete("the archive holds more than 65535 entries");
        TLocalFile l;
        localOffsets.push_back(BaseOffset + uint64_t(r.Pos()));
        r.ReadRaw(l.LocalFileHeaderSignature, "a local header");
        r.ReadRaw(l.CommonFileHeader, "a local header");
        const auto& h = l.CommonFileHeader;
        l.filename = r.ReadBytes(h.FilenameLength, "an entry name");
        checkHeaderForLoad(h, l.filename);
        // Carried forward, such a name would be extracted outside the
        // reader's folder, and of two equal names one reader extracts the
        // first and another the last.
        if (const NameFault fault = nameFault(l.filename); fault != NameFault::None)
            throw EZipFileIncomplete("the entry name " + quoted(l.filename) + " is not safe (" +
                                     faultText(fault) + ")");
        const QByteArray key = TZipFile::NameKey(l.filename);
        if (const auto same = seen.constFind(key); same != seen.constEnd()) {
            const QByteArray& earlier = files[same.value()].filename;
            throw EZipFileIncomplete("two entries are named " + quoted(earlier) +
                                     (earlier == l.filename ? "" : " and " + quoted(l.filename)));
        }
        seen.insert(key, files.size());
        l.extrafield = r.ReadBytes(h.ExtraFieldLength, "an extra field");
        checkExtraField(l.extrafield, l.filename);
        l.CompressedData = r.ReadBytes(qsizetype(h.CompressedSize), "the data of an entry");
        files.push_back(std::move(l));
    }

    expectRecord(r, files.empty() ? TEndOfCentralDir::Signature : TFileHeader::Signature);

    // APPNOTE 4.3.12: one central record per local header, in the same order.
    const uint64_t centralStart = BaseOffset + uint64_t(r.Pos());
    while (r.Has(4) && r.PeekU32() == TFileHeader::Signature) {
        const std::size_t j = central.size();
        if (j >= files.size())
            throw EZipFileIncomplete(
                "the central directory has more records than the archive has entries");
        TFileHeader c;
        TCentralTail tail;
        r.ReadRaw(c.CentralFileHeaderSignature, "a central record");
        r.ReadRaw(c.VersionMadeBy, "a central record");
        r.ReadRaw(c.CommonFileHeader, "a central record");
        r.ReadRaw(tail, "a central record");
        c.FileCommentLength = tail.FileCommentLength;
        c.DiskNumberStart = tail.DiskNumberStart;
        c.InternalFileAttributes = tail.InternalFileAttributes;
        c.ExternalFileAttributes = tail.ExternalFileAttributes;
        c.RelativeOffsetOfLocalHeader = tail.RelativeOffsetOfLocalHeader;
        const auto& h = c.CommonFileHeader;
        c.filename = r.ReadBytes(h.FilenameLength, "a central record's name");
        c.extrafield = r.ReadBytes(h.ExtraFieldLength, "a central record's extra field");
        c.fileComment = r.ReadBytes(c.FileCommentLength, "a central record's comment");
        checkExtraField(c.extrafield, c.filename);

        const TLocalFile& l = files[j];
        const auto& lh = l.CommonFileHeader;
        if (c.RelativeOffsetOfLocalHeader != localOffsets[j] || c.DiskNumberStart != 0)
            throw EZipFileIncomplete("the central record of " + quoted(c.filename) +
                                     " points elsewhere than its entry");
        if (c.filename != l.filename || h.CompressionMethod != lh.CompressionMethod ||
            h.Crc32 != lh.Crc32 || h.CompressedSize != lh.CompressedSize ||
            h.UncompressedSize != lh.UncompressedSize)
            throw EZipFileIncomplete("the central record of " + quoted(c.filename) +
                                     " does not match its entry");
        central.push_back(std::move(c));
    }
    expectRecord(r, TEndOfCentralDir::Signature);
    if (central.size() != files.size())
        throw EZipFileIncomplete("the central directory lacks records for some entries");
    const uint64_t centralEnd = BaseOffset + uint64_t(r.Pos());

    r.ReadRaw(end, "the end record");
    if (end.NumberOfThisDisk != 0 || end.NumberOfTheDiskWithTheStart != 0)
        throw EZipFileIncomplete("the archive spans several disks");
    if (end.TotalNumberOfEntries != files.size() ||
        end.TotalNumberOfEntriesOnThisDisk != files.size())
        throw EZipFileIncomplete("the end record counts a different number of entries");
    if (end.OffsetOfStartOfCentralDirectory != centralStart ||
        end.SizeOfTheCentralDirectory != centralEnd - centralStart)
        throw EZipFileIncomplete("the end record places the central directory elsewhere");
    QByteArray comment = r.ReadBytes(end.ZipfileCommentLength, "the archive comment");
    if (r.Remaining() != 0)
        throw EZipFileIncomplete("data follows the end of the archive");

    Files = std::move(files);
    CentralDirectory = std::move(central);
    EndOfCentralDirectory = end;
    ZipFileComment = std::move(comment);
}
