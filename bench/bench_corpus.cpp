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
//   bench_corpus memory1g DIR  about 1 GiB that deflate cannot shrink: eight
//                              files of 128 MiB and 4,000 small ones in 40
//                              folders, so the archive is as large as the input
//   bench_corpus memory8g DIR  the same with eight files of 1 GiB (8 GiB)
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
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return uint32_t((next() >> 32) * n >> 32); }
    double unit() { return double(next() >> 11) / double(1ull << 53); }

private:
    uint64_t m_state;
};

constexpr uint64_t kMiB = 1024 * 1024;

// A vocabulary of source-like tokens; Zipf-like choice (the square of a
// uniform number) makes a few tokens common and most rare, as in real code.
const std::vector<std::string>& vocabulary() {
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
            std::string s = parts[r.below(std::size(parts))];
            const uint32_t style = r.below(4);
            std::string t = parts[r.below(std::size(parts))];
            if (style == 0)
                s += "_" + t;
            else if (style == 1) {
                t[0] = char(t[0] - 'a' + 'A');
                s += t;
            } else if (style == 2)
                s += std::to_string(r.below(100));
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
void textContent(Rng& r, uint64_t size, std::string& out) {
    const auto& words = vocabulary();
    auto zipf = [&r, &words]() -> const std::string& {
        const double u = r.unit();
        return words[std::size_t(u * u * u * double(words.size()))];
    };
    std::string local[24];
    for (std::string& w : local)
        w = words[35 + r.below(uint32_t(words.size() - 35))];
    auto id = [&r, &local]() -> const std::string& { return local[r.below(24)]; };
    static const char* types[] = {"int",         "auto", "const std::string&",
                                  "std::size_t", "bool", "QString"};
    auto type = [&r]() -> const char* { return types[r.below(6)]; };
    static const char licence[] =
        "// Copyright (c) the project's authors. All rights reserved.\n"
        "//\n"
        "// Licensed under the terms in the LICENSE file at the top of this tree.\n"
        "// Distributed WITHOUT ANY WARRANTY; without even the implied warranty of\n"
        "// MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n\n";
    out.clear();
    out.reserve(size + 256);
    out += licence;
    std::vector<std::string> recent;
    int indent = 0;
    std::string line;
    auto add = [&line](std::initializer_list<std::string_view> parts) {
        for (std::string_view p : parts)
            line.append(p);
    };
    while (out.size() < size) {
        line.assign(std::size_t(indent) * 4, ' ');
        const uint32_t shape = r.below(18);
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
            const uint32_t n = 3 + r.below(9);
            for (uint32_t k = 0; k < n; ++k)
                add({zipf(), k + 1 < n ? " " : "."});
            break;
        }
        case 8:
            line.clear();
            break;
        case 9:
            add({id(), "->", id(), "(", std::to_string(r.below(1000)), ");"});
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
                line = recent[r.below(uint32_t(recent.size()))];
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
        if (shape == 10 || (indent > 3 && r.below(3) == 0)) {
            if (indent > 0) {
                --indent;
                line.assign(std::size_t(indent) * 4, ' ');
                line += "}";
            }
        } else if (shape == 0 || shape == 1 || shape == 11) {
            ++indent;
        }
        out += line;
        out += '\n';
        if (recent.size() < 16)
            recent.push_back(line);
        else
            recent[r.below(16)] = line;
    }
    out.resize(size);
}

// A server log: time stamps that move forward, a few levels, threads and
// message shapes with changing numbers and paths.
void logContent(Rng& r, uint64_t size, std::string& out) {
    static const char* levels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
    static const char* paths[] = {"/api/projects", "/api/archives", "/static/app.js",
                                  "/api/history",  "/login",        "/api/settings",
                                  "/health",       "/api/export"};
    static const char* verbs[] = {"GET", "GET", "POST", "PUT", "DELETE"};
    out.clear();
    out.reserve(size + 256);
    uint64_t ms = 1767225600000ull;
    char line[256];
    while (out.size() < size) {
        ms += r.below(40);
        const uint64_t s = ms / 1000;
        const int n = std::snprintf(
            line, sizeof line,
            "2026-01-%02u %02u:%02u:%02u.%03u %s [worker-%u] %s %s id=%u status=%u time=%ums\n",
            unsigned(1 + s / 86400 % 28), unsigned(s / 3600 % 24), unsigned(s / 60 % 60),
            unsigned(s % 60), unsigned(ms % 1000), levels[r.below(6)], r.below(8),
            verbs[r.below(5)], paths[r.below(8)], r.below(1000000), r.below(10) == 0 ? 404u : 200u,
            r.below(900));
        out.append(line, std::size_t(n));
    }
    out.resize(size);
}

// A database dump: INSERT statements with ids, words, prices and dates.
void sqlContent(Rng& r, uint64_t size, std::string& out) {
    const auto& words = vocabulary();
    out.clear();
    out.reserve(size + 256);
    char line[256];
    for (uint32_t id = 1; out.size() < size; ++id) {
        const int n = std::snprintf(
            line, sizeof line,
            "INSERT INTO items (id, name, owner, price, created) VALUES (%u, '%s %s', '%s', "
            "%u.%02u, '2025-%02u-%02u');\n",
            id, words[35 + r.below(400)].c_str(), words[35 + r.below(1900)].c_str(),
            words[35 + r.below(200)].c_str(), r.below(1000), r.below(100), 1 + r.below(12),
            1 + r.below(28));
        out.append(line, std::size_t(n));
    }
    out.resize(size);
}

// Records of a binary table: small counters, flags and offsets that grow,
// which deflate shrinks to about half.
void binaryContent(Rng& r, uint64_t size, std::string& out) {
    out.resize(size);
    uint32_t offset = r.below(1000);
    for (uint64_t p = 0; p < size; p += 16) {
        unsigned char rec[16];
        offset += r.below(4096);
        const uint32_t id = uint32_t(p / 16);
        std::memcpy(rec, &id, 4);
        std::memcpy(rec + 4, &offset, 4);
        const uint64_t noise = r.next();
        rec[8] = uint8_t(noise & 7);
        rec[9] = uint8_t(noise >> 8 & 1);
        rec[10] = uint8_t(noise >> 16);
        rec[11] = 0;
        std::memcpy(rec + 12, &offset, 2);
        rec[14] = uint8_t(noise >> 24 & 0x0F);
        rec[15] = 0xFF;
        std::memcpy(out.data() + p, rec, std::min<uint64_t>(16, size - p));
    }
}

void randomContent(Rng& r, uint64_t size, std::string& out) {
    out.resize(size);
    for (uint64_t p = 0; p < size; p += 8) {
        const uint64_t v = r.next();
        std::memcpy(out.data() + p, &v, std::min<uint64_t>(8, size - p));
    }
}

enum class Kind { Text, Binary, Random };

void writeFile(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "bench_corpus: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

struct Totals {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t bytes = 0;
    uint64_t largest = 0;
};

// One file of the tree: its kind decides the extension and the content.
void makeTreeFile(Rng& r, const fs::path& folder, uint32_t index, uint64_t size, Totals& t,
                  std::string& buf) {
    static const char* textExt[] = {".cpp", ".h", ".txt", ".md", ".py", ".json", ".xml", ".html"};
    static const char* binExt[] = {".dat", ".bin", ".db"};
    static const char* rndExt[] = {".png", ".jpg", ".gz", ".zip"};
    const uint32_t pick = r.below(100);
    const Kind kind = pick < 85 ? Kind::Text : pick < 93 ? Kind::Binary : Kind::Random;
    std::string name = std::to_string(index);
    name.insert(name.begin(), 'f');
    switch (kind) {
    case Kind::Text:
        name += textExt[r.below(std::size(textExt))];
        textContent(r, size, buf);
        break;
    case Kind::Binary:
        name += binExt[r.below(std::size(binExt))];
        binaryContent(r, size, buf);
        break;
    case Kind::Random:
        name += rndExt[r.below(std::size(rndExt))];
        randomContent(r, size, buf);
        break;
    }
    writeFile(folder / name, buf);
    ++t.files;
    t.bytes += size;
    t.largest = std::max(t.largest, size);
}

// File sizes: most are small source files, some documents, a few large
// ones; scaled so that the whole comes to Total bytes, none above 4 MiB.
std::vector<uint64_t> sizes(Rng& r, std::size_t count, uint64_t total) {
    std::vector<double> raw(count);
    double sum = 0;
    for (double& s : raw) {
        const uint32_t band = r.below(100);
        const double lo = band < 90   ? std::log(4.0)
                          : band < 99 ? std::log(4096.0)
                                      : std::log(512.0 * 1024);
        const double hi = band < 90   ? std::log(64.0 * 1024)
                          : band < 99 ? std::log(512.0 * 1024)
                                      : std::log(4.0 * kMiB);
        s = std::exp(lo + (hi - lo) * r.unit());
        sum += s;
    }
    std::vector<uint64_t> sizes(count);
    const double scale = double(total) / sum;
    for (std::size_t k = 0; k < count; ++k)
        sizes[k] = std::min<uint64_t>(uint64_t(raw[k] * scale), 4 * kMiB);
    return sizes;
}

// Folder names of a tree: each new folder goes below a random earlier one,
// which gives a few deep branches and many shallow ones.
std::vector<fs::path> folders(Rng& r, const fs::path& root, std::size_t count) {
    static const char* names[] = {"src",  "lib",   "docs", "test",   "include", "detail",
                                  "res",  "tools", "img",  "data",   "api",     "core",
                                  "util", "net",   "ui",   "plugins"};
    std::vector<fs::path> folders{root};
    while (folders.size() < count) {
        const fs::path& parent = folders[r.below(uint32_t(folders.size()))];
        if (std::distance(parent.begin(), parent.end()) - std::distance(root.begin(), root.end()) >=
            6)
            continue;
        folders.push_back(parent / (std::string(names[r.below(std::size(names))]) +
                                    std::to_string(folders.size())));
    }
    return folders;
}

Totals makeTree(const fs::path& root, uint64_t seed, std::size_t folderCount, std::size_t fileCount,
                uint64_t totalBytes, uint32_t minPerFolder, uint32_t maxPerFolder) {
    Rng r(seed);
    Totals t;
    const std::vector<fs::path> folderList = folders(r, root, folderCount);
    for (const fs::path& f : folderList)
        fs::create_directories(f);
    t.folders = folderList.size();
    // Files per folder: uniform in [Min, Max] when given, else spread at random.
    std::vector<uint32_t> perFolder(folderList.size(), 0);
    if (maxPerFolder > 0) {
        fileCount = 0;
        for (uint32_t& n : perFolder) {
            n = minPerFolder + r.below(maxPerFolder - minPerFolder + 1);
            fileCount += n;
        }
    } else {
        for (std::size_t k = 0; k < fileCount; ++k)
            ++perFolder[r.below(uint32_t(folderList.size()))];
    }
    // A tree given by files per folder keeps the average file size of the
    // 15,000-file tree, so that time per file compares between the two.
    if (totalBytes == 0)
        totalBytes = fileCount * (300 * kMiB / 15000);
    const std::vector<uint64_t> fileSizes = sizes(r, fileCount, totalBytes);
    std::string buf;
    std::size_t next = 0;
    for (std::size_t k = 0; k < folderList.size(); ++k)
        for (uint32_t j = 0; j < perFolder[k]; ++j)
            makeTreeFile(r, folderList[k], j, fileSizes[next++], t, buf);
    return t;
}

Totals makeLarge(const fs::path& root) {
    Rng r(0x1A26E);
    Totals t;
    fs::create_directories(root);
    std::string buf;
    std::string half;
    const uint64_t size = 100 * kMiB;
    logContent(r, size, buf);
    writeFile(root / "server.log", buf);
    sqlContent(r, size, buf);
    writeFile(root / "dump.sql", buf);
    binaryContent(r, size, buf);
    writeFile(root / "table.db", buf);
    // Alternating 1 MiB runs of text and of random bytes (media inside a container).
    buf.clear();
    while (buf.size() < size) {
        if ((buf.size() / kMiB) % 2 == 0)
            textContent(r, kMiB, half);
        else
            randomContent(r, kMiB, half);
        buf += half;
    }
    writeFile(root / "bundle.pak", buf);
    t.files = 4;
    t.folders = 1;
    t.bytes = 4 * size;
    t.largest = size;
    return t;
}

// Built by appending: GCC 12 warns wrongly (-Wrestrict) about "x" + std::string.
std::string numbered(std::string_view prefix, int number, std::string_view suffix) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

// Incompressible input for the peak-memory row, cheap to write: one 64 MiB
// random block, repeated. Deflate looks back only 32 KiB, so the repetition
// is invisible to it and every stored byte costs a byte of archive. Each
// large file starts at its own place in the block, so no two are equal.
Totals makeMemory(const fs::path& root, uint64_t largeSize) {
    Rng r(0x3E3);
    Totals t;
    const uint64_t blockSize = 64 * kMiB;
    std::string block;
    randomContent(r, blockSize, block);
    const fs::path large = root / "large";
    fs::create_directories(large);
    t.folders = 1;
    constexpr std::size_t kChunk = 8 * kMiB;
    for (int k = 0; k < 8; ++k) {
        const fs::path path = large / numbered("part", k, ".bin");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        uint64_t pos = uint64_t(k) * (blockSize / 8) + r.below(4096);
        for (uint64_t written = 0; f && written < largeSize;) {
            const std::size_t n =
                std::size_t(std::min<uint64_t>({kChunk, largeSize - written, blockSize - pos}));
            if (std::fwrite(block.data() + pos, 1, n, f) != n)
                break;
            written += n;
            pos = (pos + n) % blockSize;
        }
        if (!f || std::ferror(f) || std::fclose(f) != 0) {
            std::fprintf(stderr, "bench_corpus: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        ++t.files;
        t.bytes += largeSize;
        t.largest = largeSize;
    }
    // Many small files as well, so that the per-entry bookkeeping shows too.
    std::string buf;
    for (int d = 0; d < 40; ++d) {
        const fs::path folder = root / numbered("small", d, "");
        fs::create_directories(folder);
        ++t.folders;
        for (int k = 0; k < 100; ++k) {
            const uint64_t size = 1 + r.below(16 * 1024);
            const uint64_t at = r.below(uint32_t(blockSize - size));
            buf.assign(block, at, size);
            writeFile(folder / numbered("f", k, ".bin"), buf);
            ++t.files;
            t.bytes += size;
        }
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_corpus tree|large|folders|memory1g|memory8g DIR\n");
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
        t = makeTree(root, 0x5EED, 1500, 15000, 300 * kMiB, 0, 0);
    else if (which == "large")
        t = makeLarge(root);
    else if (which == "folders")
        t = makeTree(root, 0xF01D, 5000, 0, 0, 2, 4);
    else if (which == "memory1g")
        t = makeMemory(root, 128 * kMiB);
    else if (which == "memory8g")
        t = makeMemory(root, 1024 * kMiB);
    else {
        std::fprintf(stderr, "bench_corpus: unknown corpus %s\n", which.c_str());
        return 2;
    }
    std::printf("%s: %llu files, %llu folders, %.1f MiB, largest %.2f MiB\n", which.c_str(),
                (unsigned long long)t.files, (unsigned long long)t.folders,
                double(t.bytes) / double(kMiB), double(t.largest) / double(kMiB));
    return 0;
}
