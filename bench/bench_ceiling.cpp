// The most a build could reach on this machine: libdeflate at level 6 alone
// over the same input, on every core, with nothing else to do.
//
//   bench_ceiling DIR [THREADS]
//
// Loads every file below DIR into memory first (not timed), cuts each into
// 2 MiB segments (the segments a build deflates a large file in), and times
// THREADS threads (2 unless given), each with its own compressor, taking the
// segments in turn: no reading, no checksums, no writing. Prints the bytes
// in and out, the seconds and the rate in MB/s (10^6 bytes).

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSegment = 2 * 1024 * 1024;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

std::vector<std::string> loadFiles(const fs::path& root) {
    std::vector<fs::path> paths;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> files;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "bench_ceiling: cannot read %s\n", p.c_str());
            std::exit(1);
        }
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_ceiling DIR [THREADS]\n");
        return 2;
    }
    const unsigned threadCount = argc == 3 ? unsigned(std::max(1, std::atoi(argv[2]))) : 2;
    const std::vector<std::string> files = loadFiles(argv[1]);

    // A segment never spans two files, as in a build.
    std::vector<std::string_view> segments;
    uint64_t bytesIn = 0;
    for (const std::string& f : files) {
        bytesIn += f.size();
        for (std::size_t at = 0; at < f.size(); at += kSegment)
            segments.emplace_back(f.data() + at, std::min(kSegment, f.size() - at));
    }

    std::vector<Compressor> compressors;
    std::vector<std::vector<char>> outputs;
    for (unsigned k = 0; k < threadCount; ++k) {
        compressors.emplace_back(libdeflate_alloc_compressor(6));
        if (!compressors.back()) {
            std::fprintf(stderr, "bench_ceiling: no compressor\n");
            return 1;
        }
        outputs.emplace_back(libdeflate_deflate_compress_bound(compressors.back().get(), kSegment));
    }

    std::atomic<std::size_t> next{0};
    std::vector<uint64_t> bytesOut(threadCount, 0);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < threadCount; ++k)
        threads.emplace_back([&, k] {
            for (std::size_t i = next++; i < segments.size(); i = next++) {
                const std::size_t n = libdeflate_deflate_compress(
                    compressors[k].get(), segments[i].data(), segments[i].size(), outputs[k].data(),
                    outputs[k].size());
                // Nothing stores a segment that deflate cannot shrink.
                bytesOut[k] += n == 0 || n > segments[i].size() ? segments[i].size() : n;
            }
        });
    for (std::thread& t : threads)
        t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    uint64_t totalOut = 0;
    for (uint64_t n : bytesOut)
        totalOut += n;
    std::printf("files %zu segments %zu threads %u\n", files.size(), segments.size(), threadCount);
    std::printf("bytes in %llu\nbytes out %llu\nseconds %.3f\nMB/s %.1f\n",
                (unsigned long long)bytesIn, (unsigned long long)totalOut, seconds,
                double(bytesIn) / 1e6 / seconds);
    return 0;
}
