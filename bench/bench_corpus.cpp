// Deterministic corpora for bench/compare. Same arguments, same bytes, on
// every machine: one fixed 64-bit generator (SplitMix64) drives names, sizes
// and content; nothing depends on the clock or on the C library's rand().
//
//   bench_corpus tree    DIR   about 15,000 files, 300 MiB, 1,500 folders: a
//                              source and documentation tree (mostly text,
//                              some structured binary, some incompressible
//                              files), sizes from a few bytes to 4 MiB
//   bench_corpus large   DIR   four files of 100 MiB: a server log, a SQL
//                              dump, a binary table, and a bundle of 1 MiB
//                              runs of source text and incompressible bytes
//   bench_corpus folders DIR   5,000 folders with two to four files each,
//                              sizes drawn as in "tree"
//
// DIR must not exist yet. Prints what it wrote.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Rng {
public:
    explicit Rng(uint64_t Seed) : m_state(Seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t N) { return uint32_t((Next() >> 32) * N >> 32); }
    double Unit() { return double(Next() >> 11) / double(1ull << 53); }

private:
    uint64_t m_state;
};

constexpr uint64_t MiB = 1024 * 1024;

// A vocabulary of source-like tokens; Zipf-like choice (the square of a
// uniform number) makes a few tokens common and most rare, as in real code.
const std::vector<std::string>& Vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w = {
            "if",    "else",   "return", "for",     "while", "const", "int", "void", "struct",
            "class", "static", "auto",   "nullptr", "true",  "false", "the", "a",    "of",
            "to",    "and",    "is",     "=",       "==",    "+",     "-",   "*",    "->",
            "::",    "(",      ")",      "{",       "}",     ";",     ",",   "//"};
        Rng r(7);
        static const char* parts[] = {"archive", "entry",  "folder", "name",   "size",  "data",
                                      "buffer",  "count",  "index",  "file",   "path",  "crc",
                                      "header",  "record", "value",  "result", "state", "stream",
                                      "block",   "key",    "mode",   "level",  "scan",  "build",
                                      "project", "item",   "list",   "table"};
        while (w.size() < 2000) {
            std::string s = parts[r.Below(std::size(parts))];
            const uint32_t style = r.Below(4);
            std::string t = parts[r.Below(std::size(parts))];
            if (style == 0)
                s += "_" + t;
            else if (style == 1) {
                t[0] = char(t[0] - 'a' + 'A');
                s += t;
            } else if (style == 2)
                s += std::to_string(r.Below(100));
            w.push_back(s);
        }
        return w;
    }();
    return words;
}

// Source-like text: every file opens with the project's licence comment,
// draws its own small set of identifiers (real files keep reusing theirs)
// and writes lines from a few statement shapes, comment lines of words and
// blank lines, with indentation that follows the braces; now and then a
// recent line comes again with one identifier changed, as copied code does.
void TextContent(Rng& R, uint64_t Size, std::string& Out) {
    const auto& words = Vocabulary();
    auto zipf = [&R, &words]() -> const std::string& {
        const double u = R.Unit();
        return words[std::size_t(u * u * u * double(words.size()))];
    };
    std::string local[24];
    for (std::string& w : local)
        w = words[35 + R.Below(uint32_t(words.size() - 35))];
    auto id = [&R, &local]() -> const std::string& { return local[R.Below(24)]; };
    static const char* types[] = {"int",         "auto", "const std::string&",
                                  "std::size_t", "bool", "QString"};
    auto type = [&R]() -> const char* { return types[R.Below(6)]; };
    static const char licence[] =
        "// Copyright (c) the project's authors. All rights reserved.\n"
        "//\n"
        "// Licensed under the terms in the LICENSE file at the top of this tree.\n"
        "// Distributed WITHOUT ANY WARRANTY; without even the implied warranty of\n"
        "// MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n\n";
    Out.clear();
    Out.reserve(Size + 256);
    Out += licence;
    std::vector<std::string> recent;
    int indent = 0;
    std::string line;
    auto add = [&line](std::initializer_list<std::string_view> Parts) {
        for (std::string_view p : Parts)
            line.append(p);
    };
    while (Out.size() < Size) {
        line.assign(std::size_t(indent) * 4, ' ');
        const uint32_t shape = R.Below(18);
        switch (shape) {
        case 0:
            add({"if (", id(), " == ", id(), ") {"});
            break;
        case 1:
            add({"for (", type(), " ", id(), " : ", id(), ") {"});
            break;
        case 2:
        case 3:
            add({id(), " = ", id(), "(", id(), ", ", id(), ");"});
            break;
        case 4:
            add({"return ", id(), ";"});
            break;
        case 5:
            add({type(), " ", id(), " = ", id(), ".", id(), "();"});
            break;
        case 6:
        case 7: {
            line += "// ";
            const uint32_t n = 3 + R.Below(9);
            for (uint32_t k = 0; k < n; ++k)
                add({zipf(), k + 1 < n ? " " : "."});
            break;
        }
        case 8:
            line.clear();
            break;
        case 9:
            add({id(), "->", id(), "(", std::to_string(R.Below(1000)), ");"});
            break;
        case 10:
            line += "}";
            break;
        case 11:
            add({"static void ", id(), "(", type(), " ", id(), ") {"});
            break;
        case 12:
        case 13:
        case 14:
            if (!recent.empty()) {
                // A recent line again, its first identifier swapped for another.
                line = recent[R.Below(uint32_t(recent.size()))];
                const std::size_t start = line.find_first_not_of(' ');
                const std::size_t stop = line.find_first_of(" .(;-", start);
                if (start != std::string::npos && stop != std::string::npos && stop > start)
                    line.replace(start, stop - start, id());
            }
            break;
        default:
            add({id(), ".", id(), " += ", id(), ";"});
            break;
        }
        if (shape == 10 || (indent > 3 && R.Below(3) == 0)) {
            if (indent > 0) {
                --indent;
                line.assign(std::size_t(indent) * 4, ' ');
                line += "}";
            }
        } else if (shape == 0 || shape == 1 || shape == 11) {
            ++indent;
        }
        Out += line;
        Out += '\n';
        if (recent.size() < 16)
            recent.push_back(line);
        else
            recent[R.Below(16)] = line;
    }
    Out.resize(Size);
}

// A server log: time stamps that move forward, a few levels, threads and
// message shapes with changing numbers and paths.
void LogContent(Rng& R, uint64_t Size, std::string& Out) {
    static const char* levels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
    static const char* paths[] = {"/api/projects", "/api/archives", "/static/app.js",
                                  "/api/history",  "/login",        "/api/settings",
                                  "/health",       "/api/export"};
    static const char* verbs[] = {"GET", "GET", "POST", "PUT", "DELETE"};
    Out.clear();
    Out.reserve(Size + 256);
    uint64_t ms = 1767225600000ull;
    char line[256];
    while (Out.size() < Size) {
        ms += R.Below(40);
        const uint64_t s = ms / 1000;
        const int n = std::snprintf(
            line, sizeof line,
            "2026-01-%02u %02u:%02u:%02u.%03u %s [worker-%u] %s %s id=%u status=%u time=%ums\n",
            unsigned(1 + s / 86400 % 28), unsigned(s / 3600 % 24), unsigned(s / 60 % 60),
            unsigned(s % 60), unsigned(ms % 1000), levels[R.Below(6)], R.Below(8),
            verbs[R.Below(5)], paths[R.Below(8)], R.Below(1000000), R.Below(10) == 0 ? 404u : 200u,
            R.Below(900));
        Out.append(line, std::size_t(n));
    }
    Out.resize(Size);
}

// A database dump: INSERT statements with ids, words, prices and dates.
void SqlContent(Rng& R, uint64_t Size, std::string& Out) {
    const auto& words = Vocabulary();
    Out.clear();
    Out.reserve(Size + 256);
    char line[256];
    for (uint32_t id = 1; Out.size() < Size; ++id) {
        const int n = std::snprintf(
            line, sizeof line,
            "INSERT INTO items (id, name, owner, price, created) VALUES (%u, '%s %s', '%s', "
            "%u.%02u, '2025-%02u-%02u');\n",
            id, words[35 + R.Below(400)].c_str(), words[35 + R.Below(1900)].c_str(),
            words[35 + R.Below(200)].c_str(), R.Below(1000), R.Below(100), 1 + R.Below(12),
            1 + R.Below(28));
        Out.append(line, std::size_t(n));
    }
    Out.resize(Size);
}

// Records of a binary table: small counters, flags and offsets that grow,
// which deflate shrinks to about half.
void BinaryContent(Rng& R, uint64_t Size, std::string& Out) {
    Out.resize(Size);
    uint32_t offset = R.Below(1000);
    for (uint64_t p = 0; p < Size; p += 16) {
        unsigned char rec[16];
        offset += R.Below(4096);
        const uint32_t id = uint32_t(p / 16);
        std::memcpy(rec, &id, 4);
        std::memcpy(rec + 4, &offset, 4);
        const uint64_t noise = R.Next();
        rec[8] = uint8_t(noise & 7);
        rec[9] = uint8_t(noise >> 8 & 1);
        rec[10] = uint8_t(noise >> 16);
        rec[11] = 0;
        std::memcpy(rec + 12, &offset, 2);
        rec[14] = uint8_t(noise >> 24 & 0x0F);
        rec[15] = 0xFF;
        std::memcpy(Out.data() + p, rec, std::min<uint64_t>(16, Size - p));
    }
}

void RandomContent(Rng& R, uint64_t Size, std::string& Out) {
    Out.resize(Size);
    for (uint64_t p = 0; p < Size; p += 8) {
        const uint64_t v = R.Next();
        std::memcpy(Out.data() + p, &v, std::min<uint64_t>(8, Size - p));
    }
}

enum class Kind { Text, Binary, Random };

void WriteFile(const fs::path& Path, const std::string& Bytes) {
    std::FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f || std::fwrite(Bytes.data(), 1, Bytes.size(), f) != Bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "bench_corpus: cannot write %s\n", Path.c_str());
        std::exit(1);
    }
}

struct Totals {
    uint64_t Files = 0;
    uint64_t Folders = 0;
    uint64_t Bytes = 0;
    uint64_t Largest = 0;
};

// One file of the tree: its kind decides the extension and the content.
void MakeTreeFile(Rng& R, const fs::path& Folder, uint32_t Index, uint64_t Size, Totals& T,
                  std::string& Buf) {
    static const char* textExt[] = {".cpp", ".h", ".txt", ".md", ".py", ".json", ".xml", ".html"};
    static const char* binExt[] = {".dat", ".bin", ".db"};
    static const char* rndExt[] = {".png", ".jpg", ".gz", ".zip"};
    const uint32_t pick = R.Below(100);
    const Kind kind = pick < 85 ? Kind::Text : pick < 93 ? Kind::Binary : Kind::Random;
    std::string name = std::to_string(Index);
    name.insert(name.begin(), 'f');
    switch (kind) {
    case Kind::Text:
        name += textExt[R.Below(std::size(textExt))];
        TextContent(R, Size, Buf);
        break;
    case Kind::Binary:
        name += binExt[R.Below(std::size(binExt))];
        BinaryContent(R, Size, Buf);
        break;
    case Kind::Random:
        name += rndExt[R.Below(std::size(rndExt))];
        RandomContent(R, Size, Buf);
        break;
    }
    WriteFile(Folder / name, Buf);
    ++T.Files;
    T.Bytes += Size;
    T.Largest = std::max(T.Largest, Size);
}

// File sizes: most are small source files, some documents, a few large
// ones; scaled so that the whole comes to Total bytes, none above 4 MiB.
std::vector<uint64_t> Sizes(Rng& R, std::size_t Count, uint64_t Total) {
    std::vector<double> raw(Count);
    double sum = 0;
    for (double& s : raw) {
        const uint32_t band = R.Below(100);
        const double lo = band < 90   ? std::log(4.0)
                          : band < 99 ? std::log(4096.0)
                                      : std::log(512.0 * 1024);
        const double hi = band < 90   ? std::log(64.0 * 1024)
                          : band < 99 ? std::log(512.0 * 1024)
                                      : std::log(4.0 * MiB);
        s = std::exp(lo + (hi - lo) * R.Unit());
        sum += s;
    }
    std::vector<uint64_t> sizes(Count);
    const double scale = double(Total) / sum;
    for (std::size_t k = 0; k < Count; ++k)
        sizes[k] = std::min<uint64_t>(uint64_t(raw[k] * scale), 4 * MiB);
    return sizes;
}

// Folder names of a tree: each new folder goes below a random earlier one,
// which gives a few deep branches and many shallow ones.
std::vector<fs::path> Folders(Rng& R, const fs::path& Root, std::size_t Count) {
    static const char* names[] = {"src",  "lib",   "docs", "test",   "include", "detail",
                                  "res",  "tools", "img",  "data",   "api",     "core",
                                  "util", "net",   "ui",   "plugins"};
    std::vector<fs::path> folders{Root};
    while (folders.size() < Count) {
        const fs::path& parent = folders[R.Below(uint32_t(folders.size()))];
        if (std::distance(parent.begin(), parent.end()) - std::distance(Root.begin(), Root.end()) >=
            6)
            continue;
        folders.push_back(parent / (std::string(names[R.Below(std::size(names))]) +
                                    std::to_string(folders.size())));
    }
    return folders;
}

Totals MakeTree(const fs::path& Root, uint64_t Seed, std::size_t FolderCount, std::size_t FileCount,
                uint64_t TotalBytes, uint32_t MinPerFolder, uint32_t MaxPerFolder) {
    Rng r(Seed);
    Totals t;
    const std::vector<fs::path> folders = Folders(r, Root, FolderCount);
    for (const fs::path& f : folders)
        fs::create_directories(f);
    t.Folders = folders.size();
    // Files per folder: uniform in [Min, Max] when given, else spread at random.
    std::vector<uint32_t> perFolder(folders.size(), 0);
    if (MaxPerFolder > 0) {
        FileCount = 0;
        for (uint32_t& n : perFolder) {
            n = MinPerFolder + r.Below(MaxPerFolder - MinPerFolder + 1);
            FileCount += n;
        }
    } else {
        for (std::size_t k = 0; k < FileCount; ++k)
            ++perFolder[r.Below(uint32_t(folders.size()))];
    }
    // A tree given by files per folder keeps the average file size of the
    // 15,000-file tree, so that time per file compares between the two.
    if (TotalBytes == 0)
        TotalBytes = FileCount * (300 * MiB / 15000);
    const std::vector<uint64_t> sizes = Sizes(r, FileCount, TotalBytes);
    std::string buf;
    std::size_t next = 0;
    for (std::size_t k = 0; k < folders.size(); ++k)
        for (uint32_t j = 0; j < perFolder[k]; ++j)
            MakeTreeFile(r, folders[k], j, sizes[next++], t, buf);
    return t;
}

Totals MakeLarge(const fs::path& Root) {
    Rng r(0x1A26E);
    Totals t;
    fs::create_directories(Root);
    std::string buf;
    std::string half;
    const uint64_t size = 100 * MiB;
    LogContent(r, size, buf);
    WriteFile(Root / "server.log", buf);
    SqlContent(r, size, buf);
    WriteFile(Root / "dump.sql", buf);
    BinaryContent(r, size, buf);
    WriteFile(Root / "table.db", buf);
    // Alternating 1 MiB runs of text and of random bytes (media inside a container).
    buf.clear();
    while (buf.size() < size) {
        if ((buf.size() / MiB) % 2 == 0)
            TextContent(r, MiB, half);
        else
            RandomContent(r, MiB, half);
        buf += half;
    }
    WriteFile(Root / "bundle.pak", buf);
    t.Files = 4;
    t.Folders = 1;
    t.Bytes = 4 * size;
    t.Largest = size;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_corpus tree|large|folders DIR\n");
        return 2;
    }
    const std::string which = argv[1];
    const fs::path root = argv[2];
    if (fs::exists(root)) {
        std::fprintf(stderr, "bench_corpus: %s exists already\n", root.c_str());
        return 2;
    }
    Totals t;
    if (which == "tree")
        t = MakeTree(root, 0x5EED, 1500, 15000, 300 * MiB, 0, 0);
    else if (which == "large")
        t = MakeLarge(root);
    else if (which == "folders")
        t = MakeTree(root, 0xF01D, 5000, 0, 0, 2, 4);
    else {
        std::fprintf(stderr, "bench_corpus: unknown corpus %s\n", which.c_str());
        return 2;
    }
    std::printf("%s: %llu files, %llu folders, %.1f MiB, largest %.2f MiB\n", which.c_str(),
                (unsigned long long)t.Files, (unsigned long long)t.Folders,
                double(t.Bytes) / double(MiB), double(t.Largest) / double(MiB));
    return 0;
}
