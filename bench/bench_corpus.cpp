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
//   bench_corpus docs    DIR   about 6,000 files, 168 MiB in 540 package folders
//                              like /usr/share/doc: READMEs, copyright files,
//                              html/ manuals with PNG and JPEG images,
//                              examples/; half of the bytes already compressed
//                              (gzip changelogs, the images)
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

#include <zlib.h>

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

// The documentation tree (docs): package folders as under /usr/share/doc.
// Its plain text is prose: English words whose frequencies follow Zipf's
// law (the common words of English first, then documentation's own words,
// then made-up words for the long rare end), in sentences, paragraphs,
// lists, HTML markup and example code, so that deflate finds the redundancy
// of real documentation and no more. About half of its bytes are compressed
// already, as in a real tree: gzip files (zlib level 9, as "gzip -9n"
// writes them), PNG images and JPEG photographs.

const std::vector<std::string>& docVocabulary() {
    static const std::vector<std::string> words = [] {
        static const char listed[] =
            "the of and to a in is that for it as with be on by this are not or from an can if "
            "at which you will all but have these when more one used also other may has there "
            "should only must into their than then each use so was been any some such no new "
            "they see its two how out would both most set first where same above below file "
            "option default package version system command user data configuration directory "
            "program support server client error value list line output input name path "
            "example documentation module library function type string number mode format "
            "text interface source build install manual page section following given current "
            "available specified running standard values files options commands users "
            "variable environment script shell process memory network address port host "
            "connection request response message log debug level warning information "
            "instead without between because through after before while however therefore "
            "make sure need want like just does do using called returns return set sets "
            "enabled disabled enable disable true false changes changed change fixed fix bug "
            "bugs release upstream debian patch patches update updated new old security "
            "support supported feature features test tests directory directories path paths "
            "key keys password account group permission permissions owner read write access "
            "local remote default defaults option argument arguments parameter parameters "
            "character characters encoding size length limit maximum minimum number numbers "
            "time date start stop restart service daemon kernel device driver hardware "
            "display window screen image images font fonts color colour language locale "
            "table column row field record database query index search match pattern "
            "expression regular empty null zero single multiple several many few every "
            "always never often usually sometimes otherwise either neither whether";
        std::vector<std::string> w;
        std::string_view rest(listed);
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            if (std::find(w.begin(), w.end(), word) == w.end())
                w.emplace_back(word);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        static const char* onsets[] = {"b",  "c",  "d",  "f",  "g",  "h",  "l",  "m",
                                       "n",  "p",  "r",  "s",  "t",  "v",  "w",  "pr",
                                       "st", "tr", "ch", "sh", "cl", "gr", "br", "sp"};
        static const char* vowels[] = {"a", "e", "i", "o", "u", "ea", "io", "ou", "ai", "e"};
        static const char* codas[] = {"", "", "", "n", "r", "s", "t", "l", "nt", "st", "ck", "ng"};
        static const char* endings[] = {"",    "",   "",   "s",    "ed",   "ing",
                                        "ion", "er", "ly", "able", "ment", "ity"};
        Rng r(0xD0C5);
        while (w.size() < 6000) {
            std::string s;
            const uint32_t syllables = 1 + r.below(4) / 3 + r.below(4) / 3;
            for (uint32_t k = 0; k < syllables; ++k) {
                s += onsets[r.below(std::size(onsets))];
                s += vowels[r.below(std::size(vowels))];
                s += codas[r.below(std::size(codas))];
            }
            s += endings[r.below(std::size(endings))];
            if (std::find(w.end() - std::min<std::size_t>(w.size(), 64), w.end(), s) == w.end())
                w.push_back(s);
        }
        return w;
    }();
    return words;
}

// Rank k is drawn with weight 1 / (k + 2.7)^1.2, Zipf-Mandelbrot as fitted
// to English text.
std::size_t zipfRank(Rng& r) {
    static const std::vector<double> cumulative = [] {
        std::vector<double> c(docVocabulary().size());
        double sum = 0;
        for (std::size_t k = 0; k < c.size(); ++k) {
            sum += std::pow(double(k) + 2.7, -1.2);
            c[k] = sum;
        }
        for (double& x : c)
            x /= sum;
        return c;
    }();
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), r.unit());
    return std::min<std::size_t>(std::size_t(it - cumulative.begin()), cumulative.size() - 1);
}

// Writes the prose of one file. A file keeps coming back to its own few
// subjects (the package's name, its options, paths and some words of its
// own), as a real manual does.
class Prose {
public:
    Prose(Rng& r, std::string_view package) : m_r(r), m_package(package) {
        const auto& words = docVocabulary();
        for (int k = 0; k < 6; ++k)
            m_topics.push_back(words[300 + r.below(4000)]);
        for (int k = 0; k < 3; ++k)
            m_options.push_back("--" + words[40 + r.below(400)] + "-" + words[40 + r.below(900)]);
        m_paths.push_back("/etc/" + m_package + "/" + m_package + ".conf");
        m_paths.push_back("/usr/share/" + m_package + "/" + words[40 + r.below(900)]);
        m_paths.push_back("~/." + m_package + "rc");
    }

    Rng& rng() { return m_r; }
    const std::string& package() const { return m_package; }
    const std::string& option() { return m_options[m_r.below(uint32_t(m_options.size()))]; }
    const std::string& path() { return m_paths[m_r.below(uint32_t(m_paths.size()))]; }

    // One word: a subject of the file now and then, else a word of English.
    std::string word() {
        const uint32_t pick = m_r.below(100);
        if (pick < 3)
            return m_package;
        if (pick < 12)
            return m_topics[m_r.below(uint32_t(m_topics.size()))];
        return docVocabulary()[zipfRank(m_r)];
    }

    // A sentence; markup, when given, wraps options and paths (HTML's <code>).
    std::string sentence(std::string_view open = {}, std::string_view close = {}) {
        static const char* phrases[] = {
            "for more information see", "by default",  "it is possible to",       "if you want to",
            "make sure that",           "in order to", "see the manual page for", "this option is",
            "the name of the",          "is used to",  "please report bugs to",   "note that the"};
        std::string s;
        const uint32_t n = 4 + m_r.below(18);
        for (uint32_t k = 0; k < n; ++k) {
            if (k > 0)
                s += m_r.below(100) < 7 ? ", " : " ";
            const uint32_t pick = m_r.below(100);
            if (pick < 4)
                s += phrases[m_r.below(std::size(phrases))];
            else if (pick < 6) {
                s += open;
                s += pick == 4 ? option() : path();
                s += close;
            } else
                s += word();
        }
        if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
            s[0] = char(s[0] - 'a' + 'A');
        const uint32_t end = m_r.below(100);
        s += end < 90 ? "." : end < 95 ? ":" : "?";
        return s;
    }

    // A heading: a few words, capitalised.
    std::string heading() {
        std::string h;
        const uint32_t n = 1 + m_r.below(4);
        for (uint32_t k = 0; k < n; ++k) {
            std::string w = word();
            if (!w.empty() && w[0] >= 'a' && w[0] <= 'z')
                w[0] = char(w[0] - 'a' + 'A');
            h += k ? " " : "";
            h += w;
        }
        return h;
    }

private:
    Rng& m_r;
    std::string m_package;
    std::vector<std::string> m_topics;
    std::vector<std::string> m_options;
    std::vector<std::string> m_paths;
};

// Appends text filled into lines of at most Width columns; the first line
// starts with First, the others with Rest.
void wrap(std::string& out, std::string_view text, std::size_t width, std::string_view first,
          std::string_view rest) {
    std::size_t column = 0;
    bool lineStarted = false;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (!lineStarted) {
            out += first;
            column = first.size();
            lineStarted = true;
        } else if (column + 1 + word.size() > width) {
            out += '\n';
            out += rest;
            column = rest.size();
        } else {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    out += '\n';
}

std::string paragraph(Prose& p, uint32_t sentences, std::string_view open = {},
                      std::string_view close = {}) {
    std::string text;
    for (uint32_t k = 0; k < sentences; ++k) {
        text += k ? " " : "";
        text += p.sentence(open, close);
    }
    return text;
}

// A README: a title, sections of paragraphs, lists and example commands.
void readmeText(Prose& p, uint64_t size, std::string& out) {
    Rng& r = p.rng();
    out.clear();
    std::string title = p.package() + " - " + p.heading();
    out += title + "\n" + std::string(title.size(), '=') + "\n\n";
    while (out.size() < size) {
        const uint32_t shape = r.below(10);
        if (shape == 0) {
            const std::string h = p.heading();
            out += "\n" + h + "\n" + std::string(h.size(), '-') + "\n\n";
        } else if (shape < 7) {
            wrap(out, paragraph(p, 2 + r.below(5)), 72, "", "");
            out += '\n';
        } else if (shape < 9) {
            for (uint32_t k = 1 + r.below(5); k > 0; --k)
                wrap(out, p.sentence(), 72, " * ", "   ");
            out += '\n';
        } else {
            for (uint32_t k = 1 + r.below(4); k > 0; --k)
                out += "    $ " + p.package() + " " + p.option() + " " + p.path() + "\n";
            out += '\n';
        }
    }
    out.resize(size);
}

// A copyright file in the machine-readable form Debian packages use.
void copyrightText(Prose& p, uint64_t size, std::string& out) {
    static const char* people[] = {"Anna Berg",   "Tomas Novak",     "Mei Lin",   "Jorge Ruiz",
                                   "Sara Okafor", "Piotr Zielinski", "Hana Sato", "Liam Walsh",
                                   "Ines Duarte", "Karl Meyer"};
    static const char* licences[] = {"GPL-2+", "LGPL-2.1+", "BSD-3-clause", "MIT", "Apache-2.0"};
    Rng& r = p.rng();
    out.clear();
    out += "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n";
    out +=
        "Upstream-Name: " + p.package() + "\nSource: https://example.org/" + p.package() + "\n\n";
    const char* licence = licences[r.below(std::size(licences))];
    while (out.size() < size) {
        const uint32_t first = 1995 + r.below(25);
        out += "Files: " + (r.below(2) ? std::string("*") : p.path()) + "\nCopyright: ";
        out += std::to_string(first) + "-" + std::to_string(first + r.below(6)) + " " +
               people[r.below(std::size(people))] + "\n";
        out += "License: " + std::string(licence) + "\n\n";
        out += "License: " + std::string(licence) + "\n";
        for (uint32_t k = 1 + r.below(3); k > 0; --k) {
            wrap(out, paragraph(p, 2 + r.below(3)), 78, " ", " ");
            if (k > 1)
                out += " .\n";
        }
        out += '\n';
    }
    out.resize(size);
}

// A Debian changelog (when Upstream is false) or an upstream NEWS file.
void changelogText(Prose& p, uint64_t size, bool upstream, std::string& out) {
    static const char* people[] = {"Anna Berg <anna@example.org>", "Tomas Novak <tn@example.net>",
                                   "Mei Lin <mei.lin@example.com>",
                                   "Jorge Ruiz <jruiz@example.org>"};
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // What maintainers write again and again.
    static const char* stockChanges[] = {"New upstream release.",
                                         "Bump Standards-Version to 4.6.2, no changes needed.",
                                         "Update debian/copyright.",
                                         "Update debian/watch for the new upstream location.",
                                         "Drop patches applied upstream; refresh the others.",
                                         "Add an autopkgtest running the upstream test suite.",
                                         "Set Rules-Requires-Root: no.",
                                         "Team upload.",
                                         "Update Vcs-Browser and Vcs-Git to the new repository.",
                                         "Translations updated.",
                                         "Fix a typo in the manual page."};
    Rng& r = p.rng();
    out.clear();
    uint32_t major = 1 + r.below(5);
    uint32_t minor = r.below(30);
    uint32_t patch = r.below(10);
    uint32_t year = 2025;
    char line[160];
    while (out.size() < size) {
        const std::string version =
            std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
        if (upstream) {
            const int n = std::snprintf(line, sizeof line, "Version %s (%u-%02u-%02u)\n",
                                        version.c_str(), year, 1 + r.below(12), 1 + r.below(28));
            out.append(line, std::size_t(n));
            out += std::string(std::size_t(n - 1), '=') + "\n\n";
            for (uint32_t k = 1 + r.below(12); k > 0; --k)
                wrap(out,
                     r.below(4) ? p.sentence() : stockChanges[r.below(std::size(stockChanges))], 76,
                     "- ", "  ");
            out += '\n';
        } else {
            out += p.package() + " (" + version + "-" + std::to_string(1 + r.below(4)) +
                   ") unstable; urgency=medium\n\n";
            for (uint32_t k = 1 + r.below(6); k > 0; --k)
                wrap(out,
                     r.below(3) ? p.sentence() : stockChanges[r.below(std::size(stockChanges))], 78,
                     "  * ", "    ");
            const int n = std::snprintf(
                line, sizeof line, "\n -- %s  %s, %02u %s %u %02u:%02u:%02u +0000\n\n",
                people[r.below(std::size(people))], days[r.below(7)], 1 + r.below(28),
                months[r.below(12)], year, r.below(24), r.below(60), r.below(60));
            out.append(line, std::size_t(n));
        }
        if (patch > 0)
            --patch;
        else if (minor > 0) {
            --minor;
            patch = r.below(10);
        } else if (major > 0) {
            --major;
            minor = r.below(30);
        }
        if (r.below(4) == 0 && year > 1998)
            --year;
    }
    out.resize(size);
}

// A page of an HTML manual.
void htmlText(Prose& p, uint64_t size, std::string& out) {
    Rng& r = p.rng();
    out.clear();
    const std::string title = p.heading();
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           title + " - " + p.package() +
           " manual</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n";
    out += "<div class=\"navheader\"><a href=\"index.html\">Contents</a> | <a href=\"ch" +
           std::to_string(1 + r.below(20)) +
           ".html\">Next</a></div>\n<div class=\"chapter\">\n<h1>" + title + "</h1>\n";
    while (out.size() + 40 < size) {
        const uint32_t shape = r.below(12);
        if (shape == 0)
            out += "</div>\n<div class=\"section\">\n<div class=\"titlepage\"><div><div><h2 "
                   "class=\"title\" style=\"clear: both\"><a name=\"id" +
                   std::to_string(r.below(100000)) + "\"></a>" + p.heading() +
                   "</h2></div></div></div>\n";
        else if (shape < 8) {
            std::string text = paragraph(p, 1 + r.below(5), "<code class=\"option\">", "</code>");
            if (r.below(3) == 0) {
                const std::string target = p.heading();
                text += " See <a class=\"xref\" href=\"ch" + std::to_string(1 + r.below(20)) +
                        ".html\" title=\"" + target + "\">" + target + "</a>.";
            }
            wrap(out, text + "</p>", 78, "<p>", "");
        } else if (shape < 10) {
            out += "<ul>\n";
            for (uint32_t k = 1 + r.below(6); k > 0; --k) {
                wrap(out, p.sentence("<code>", "</code>"), 78, "<li>", "");
                out.back() = '<';
                out += "/li>\n";
            }
            out += "</ul>\n";
        } else if (shape == 10) {
            out += "<pre class=\"screen\">\n";
            for (uint32_t k = 1 + r.below(5); k > 0; --k)
                out += "$ " + p.package() + " " + p.option() + " " + p.path() + "\n";
            out += "</pre>\n";
        } else {
            out += "<table class=\"options\">\n";
            for (uint32_t k = 1 + r.below(6); k > 0; --k)
                out += "<tr><td><code>" + p.option() + "</code></td><td>" + p.sentence() +
                       "</td></tr>\n";
            out += "</table>\n";
        }
    }
    out += "</div>\n</body>\n</html>\n";
    out.resize(size);
}

// An example: a shell script or a configuration file with comments.
void exampleText(Prose& p, uint64_t size, bool script, std::string& out) {
    Rng& r = p.rng();
    out.clear();
    out += script ? "#!/bin/sh\n# " : "# ";
    out += "Example for " + p.package() + ": " + p.sentence() + "\n\n";
    // A file uses a few keys of its own, again and again.
    const auto& words = docVocabulary();
    std::string keys[16];
    for (std::string& key : keys)
        key = words[40 + r.below(600)] + "_" + words[40 + r.below(600)];
    while (out.size() < size) {
        const uint32_t shape = r.below(8);
        if (shape < 2)
            wrap(out, p.sentence(), 76, "# ", "# ");
        else if (shape == 2)
            out += '\n';
        else if (script && shape == 3)
            out += "if [ -f \"" + p.path() + "\" ]; then\n    " + p.package() + " " + p.option() +
                   " \"$1\"\nfi\n";
        else if (script)
            out += p.package() + " " + p.option() + " " + words[40 + r.below(300)] + " " +
                   p.path() + "\n";
        else if (shape == 3)
            out += "\n[" + words[40 + r.below(300)] + "]\n";
        else
            out += keys[r.below(16)] + " = " +
                   (r.below(3) ? std::to_string(r.below(5000)) : p.path()) + "\n";
    }
    out.resize(size);
}

// RFC 1952 with the header "gzip -n" writes: no name, no time, Unix.
void gzipInto(const std::string& text, std::string& out) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fprintf(stderr, "bench_corpus: zlib failed\n");
        std::exit(1);
    }
    gz_header header{};
    header.os = 3;
    deflateSetHeader(&z, &header);
    out.resize(deflateBound(&z, uLong(text.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        std::fprintf(stderr, "bench_corpus: zlib failed\n");
        std::exit(1);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
}

void appendBigEndian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(v >> shift & 0xFF);
}

void pngChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, uint32_t(data.size()));
    const std::size_t start = out.size();
    out += type;
    out += data;
    appendBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                                        uInt(out.size() - start))));
}

// A PNG of about Size bytes (signature, IHDR, one IDAT, IEND): an RGB
// picture of soft gradients with noise, as a screenshot or diagram with
// anti-aliased edges, its rows filtered by "Sub" and deflated by zlib at
// libpng's default level.
void pngImage(Rng& r, uint64_t size, std::string& out) {
    // The filtered rows deflate to about 0.45 of their size; the picture is
    // up to twice as wide as high.
    const double pixels = double(size) / 0.45 / 3.0;
    const uint32_t width = std::max<uint32_t>(16, uint32_t(std::sqrt(pixels * (1.0 + r.unit()))));
    const uint32_t height = std::max<uint32_t>(1, uint32_t(pixels / width));
    std::string rows;
    rows.reserve(std::size_t(height) * (1 + 3 * width));
    const uint32_t base[3] = {r.below(256), r.below(256), r.below(256)};
    for (uint32_t y = 0; y < height; ++y) {
        rows += '\1';
        uint32_t left[3] = {0, 0, 0};
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t noise = r.next();
            for (int c = 0; c < 3; ++c) {
                const uint32_t pixel = (base[c] + x / 4 + y / 3 + (noise >> (8 * c) & 0x07)) & 0xFF;
                rows += char((pixel - left[c]) & 0xFF);
                left[c] = pixel;
            }
        }
    }
    std::string idat(compressBound(uLong(rows.size())), '\0');
    uLongf idatSize = uLongf(idat.size());
    compress2(reinterpret_cast<Bytef*>(idat.data()), &idatSize,
              reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()), 6);
    idat.resize(idatSize);
    std::string ihdr;
    appendBigEndian(ihdr, width);
    appendBigEndian(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    out.assign("\x89PNG\r\n\x1a\n", 8);
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", idat);
    pngChunk(out, "IEND", {});
}

// A JPEG of exactly Size bytes: SOI, a JFIF APP0 segment, then bytes of
// entropy-coded data (0xFF stuffed with 0x00, as in a real scan) and EOI.
void jpegImage(Rng& r, uint64_t size, std::string& out) {
    out.assign("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    out += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
    while (out.size() + 2 < size) {
        const uint64_t v = r.next();
        for (int k = 0; k < 8 && out.size() + 2 < size; ++k) {
            const char c = char(v >> (8 * k) & 0xFF);
            out += c;
            if (c == '\xFF' && out.size() + 2 < size)
                out += '\0';
        }
    }
    out += "\xFF\xD9";
    out.resize(std::max<uint64_t>(size, 36));
}

enum class DocKind {
    Readme,
    Copyright,
    DebianChangelogGz,
    UpstreamChangelogGz,
    Html,
    Png,
    Jpeg,
    ExampleC,
    ExampleScript,
    ExampleConfig,
    ExampleGz
};

bool compressedKind(DocKind kind) {
    return kind == DocKind::DebianChangelogGz || kind == DocKind::UpstreamChangelogGz ||
           kind == DocKind::Png || kind == DocKind::Jpeg || kind == DocKind::ExampleGz;
}

struct DocFile {
    fs::path path;
    DocKind kind;
    uint64_t size; // of the file on disk (for .gz only roughly)
    std::size_t package;
};

// Log-uniform in [Lo, Hi]: many small files, a few large.
uint64_t logSize(Rng& r, double lo, double hi) {
    return uint64_t(std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * r.unit()));
}

std::vector<DocFile> planDocs(Rng& r, const fs::path& root, std::vector<std::string>& packages) {
    const auto& words = docVocabulary();
    std::vector<DocFile> plan;
    while (packages.size() < 540) {
        std::string name = r.below(4) == 0 ? "lib" : "";
        name += words[100 + r.below(3000)];
        if (r.below(3) == 0)
            name += "-" + words[40 + r.below(800)];
        if (r.below(5) == 0)
            name += std::to_string(1 + r.below(9));
        if (std::find(packages.begin(), packages.end(), name) != packages.end())
            continue;
        packages.push_back(name);
        const std::size_t pkg = packages.size() - 1;
        const fs::path dir = root / name;
        auto add = [&plan, pkg](fs::path path, DocKind kind, uint64_t size) {
            plan.push_back({std::move(path), kind, size, pkg});
        };
        add(dir / "copyright", DocKind::Copyright, logSize(r, 800, 20000));
        add(dir / "changelog.Debian.gz", DocKind::DebianChangelogGz, logSize(r, 300, 30000));
        if (r.below(10) < 6)
            add(dir / (r.below(3) ? "README" : "README.md"), DocKind::Readme,
                logSize(r, 500, 60000));
        if (r.below(10) < 2)
            add(dir / "README.Debian", DocKind::Readme, logSize(r, 300, 6000));
        if (r.below(10) < 4)
            add(dir / "changelog.gz", DocKind::UpstreamChangelogGz, logSize(r, 1000, 300000));
        if (r.below(10) < 3)
            add(dir / "NEWS.gz", DocKind::UpstreamChangelogGz, logSize(r, 1000, 80000));
        for (const char* small : {"AUTHORS", "THANKS", "TODO"})
            if (r.below(10) < 2)
                add(dir / small, DocKind::Readme, logSize(r, 100, 5000));
        if (r.below(4) == 0) {
            const fs::path html = dir / "html";
            add(html / "index.html", DocKind::Html, logSize(r, 2000, 20000));
            for (uint32_t k = 1 + r.below(16); k > 0; --k) {
                const fs::path page = html / numbered("ch", int(k), ".html");
                add(page, DocKind::Html, logSize(r, 2000, 90000));
                for (uint32_t s = r.below(3) == 0 ? 1 + r.below(4) : 0; s > 0; --s)
                    add(html / numbered(numbered("ch", int(k), "s").c_str(), int(s), ".html"),
                        DocKind::Html, logSize(r, 1500, 40000));
            }
            const fs::path images = html / "images";
            for (uint32_t k = 1 + r.below(6); k > 0; --k)
                add(images / (words[40 + r.below(600)] + numbered("-", int(k), ".png")),
                    DocKind::Png, logSize(r, 2000, 250000));
            if (r.below(3) == 0)
                for (uint32_t k = 1 + r.below(4); k > 0; --k)
                    add(images / numbered("photo", int(k), ".jpg"), DocKind::Jpeg,
                        logSize(r, 20000, 900000));
        }
        if (r.below(10) < 3) {
            const fs::path examples = dir / "examples";
            for (uint32_t k = 1 + r.below(12); k > 0; --k) {
                const uint32_t pick = r.below(10);
                const fs::path folder =
                    r.below(5) == 0 ? examples / words[40 + r.below(200)] : examples;
                const std::string stem = words[40 + r.below(900)] + numbered("_", int(k), "");
                if (pick < 3)
                    add(folder / (stem + ".c"), DocKind::ExampleC, logSize(r, 400, 40000));
                else if (pick < 6)
                    add(folder / (stem + ".sh"), DocKind::ExampleScript, logSize(r, 200, 12000));
                else if (pick < 8)
                    add(folder / (stem + ".conf"), DocKind::ExampleConfig, logSize(r, 200, 8000));
                else
                    add(folder / (stem + ".conf.gz"), DocKind::ExampleGz, logSize(r, 500, 20000));
            }
        }
    }
    // Half of the bytes in each half: plain text and compressed files.
    const uint64_t half = 82 * kMiB;
    uint64_t sums[2] = {0, 0};
    for (const DocFile& f : plan)
        sums[compressedKind(f.kind)] += f.size;
    for (DocFile& f : plan)
        f.size = std::max<uint64_t>(
            64, uint64_t(double(f.size) * double(half) / double(sums[compressedKind(f.kind)])));
    return plan;
}

Totals makeDocs(const fs::path& root) {
    Rng r(0xD0C);
    std::vector<std::string> packages;
    const std::vector<DocFile> plan = planDocs(r, root, packages);
    Totals t;
    std::string text;
    std::string bytes;
    for (const DocFile& f : plan) {
        if (!fs::exists(f.path.parent_path())) {
            fs::create_directories(f.path.parent_path());
            ++t.folders;
        }
        Prose p(r, packages[f.package]);
        // Text that zlib level 9 shrinks to about 0.3 gives a .gz of about
        // the planned size.
        const uint64_t source = f.size * 10 / 3;
        switch (f.kind) {
        case DocKind::Readme:
            readmeText(p, f.size, bytes);
            break;
        case DocKind::Copyright:
            copyrightText(p, f.size, bytes);
            break;
        case DocKind::DebianChangelogGz:
        case DocKind::UpstreamChangelogGz:
            changelogText(p, source, f.kind == DocKind::UpstreamChangelogGz, text);
            gzipInto(text, bytes);
            break;
        case DocKind::Html:
            htmlText(p, f.size, bytes);
            break;
        case DocKind::Png:
            pngImage(r, f.size, bytes);
            break;
        case DocKind::Jpeg:
            jpegImage(r, f.size, bytes);
            break;
        case DocKind::ExampleC:
            textContent(r, f.size, bytes);
            break;
        case DocKind::ExampleScript:
        case DocKind::ExampleConfig:
            exampleText(p, f.size, f.kind == DocKind::ExampleScript, bytes);
            break;
        case DocKind::ExampleGz:
            exampleText(p, source, false, text);
            gzipInto(text, bytes);
            break;
        }
        writeFile(f.path, bytes);
        ++t.files;
        t.bytes += bytes.size();
        t.largest = std::max<uint64_t>(t.largest, bytes.size());
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_corpus tree|large|folders|docs|memory1g|memory8g DIR\n");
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
    else if (which == "docs")
        t = makeDocs(root);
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
