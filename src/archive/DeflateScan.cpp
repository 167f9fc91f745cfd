#include "archive/DeflateScan.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace DeflateScan {

namespace {

// Reads bits first to last, low bit first, as deflate packs them. Past the
// end it reads zeros, so that the hot loop need not check every symbol; the
// caller checks at the end that no more than the stream was taken, and the
// reader gives up once it is well past the end, so that a run of zeros
// cannot decode for ever.
class Bits {
public:
    Bits(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    // At least 56 bits buffered afterwards; false once far past the end.
    bool refill() {
        if (m_count >= 56)
            return true;
        if (m_size - std::min(m_size, m_loaded) >= 8) {
            quint64 word;
            std::memcpy(&word, m_data + m_loaded, 8);
            const unsigned bytes = (63 - m_count) / 8;
            // Bits above those counted are the next bytes' own, so loading
            // them again later changes nothing.
            m_buffer |= qFromLittleEndian(word) << m_count;
            m_loaded += bytes;
            m_count += bytes * 8;
            return true;
        }
        while (m_count <= 56) {
            const quint64 byte = m_loaded < m_size ? m_data[m_loaded] : 0;
            m_buffer |= byte << m_count;
            ++m_loaded;
            m_count += 8;
        }
        return m_loaded <= m_size + 16;
    }
    uint64_t peek() const { return m_buffer; }
    void drop(unsigned n) {
        m_buffer >>= n;
        m_count -= n;
    }
    // Up to 32 bits; false once far past the end.
    bool take(unsigned n, unsigned& value) {
        if (m_count < n && !refill())
            return false;
        value = unsigned(m_buffer & ((uint64_t(1) << n) - 1));
        drop(n);
        return true;
    }
    uint64_t position() const { return uint64_t(m_loaded) * 8 - m_count; }
    // To the next byte boundary (stored blocks start there).
    void align() { drop(m_count % 8); }
    // Skips N whole bytes from a byte boundary; false past the end.
    bool skipBytes(std::size_t n) {
        const std::size_t at = m_loaded - m_count / 8;
        if (at > m_size || n > m_size - at)
            return false;
        m_loaded = at + n;
        m_buffer = 0;
        m_count = 0;
        return true;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_loaded = 0; // bytes taken into the buffer, zeros past the end included
    uint64_t m_buffer = 0;
    unsigned m_count = 0;
};

constexpr unsigned char kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned char kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What a symbol asks of the scan, kept in its table entry so that the hot
// loop needs no second look-up: the bits to skip (its code and extra bits,
// in the low byte) and what follows.
enum Kind : uint32_t {
    Literal = 1u << 8,   // a byte: nothing follows
    Length = 1u << 9,    // a match length: a distance code follows
    Distance = 1u << 10, // a distance: nothing follows
    EndOfBlock = 1u << 11,
    Invalid = 1u << 12, // a code not in use, or a symbol that may not appear
};

enum class Alphabet { Literals, Distances, CodeLengths };

uint32_t describe(Alphabet a, unsigned symbol, unsigned codeLength) {
    switch (a) {
    case Alphabet::Literals:
        if (symbol < 256)
            return Literal | codeLength;
        if (symbol == 256)
            return EndOfBlock | codeLength;
        if (symbol - 257 < 29)
            return Length | (codeLength + kLengthExtra[symbol - 257]);
        return Invalid;
    case Alphabet::Distances:
        return symbol < 30 ? Distance | (codeLength + kDistanceExtra[symbol]) : Invalid;
    case Alphabet::CodeLengths:
        break;
    }
    return codeLength;
}

constexpr unsigned skipBits(uint32_t entry) {
    return entry & 0xFF;
}

// A canonical Huffman code: codes of up to FastBits bits are decoded by one
// look-up, longer ones (rare symbols) a bit at a time. Entries are
// (symbol << 16) | kind | bits to skip, and 0 where the look-up is not enough.
class Huffman {
public:
    static constexpr unsigned kFastBits = 11;
    static constexpr unsigned kMaxBits = 15;

    // False for lengths that over-subscribe the code or leave it incomplete,
    // as zlib judges them: incomplete only as a single one-bit code (a
    // distance code for a block with one distance), or with no code at all.
    bool build(const unsigned char* lengths, unsigned count, Alphabet alphabet) {
        m_alphabet = alphabet;
        std::fill(std::begin(m_counts), std::end(m_counts), uint16_t(0));
        for (unsigned s = 0; s < count; ++s)
            ++m_counts[lengths[s]];
        m_counts[0] = 0;
        int left = 1;
        unsigned longest = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            left = left * 2 - m_counts[len];
            if (left < 0)
                return false;
            if (m_counts[len] != 0)
                longest = len;
        }
        if (left > 0 && longest != 0 && (alphabet == Alphabet::CodeLengths || longest != 1))
            return false;
        uint16_t offsets[kMaxBits + 2] = {};
        for (unsigned len = 1; len <= kMaxBits; ++len)
            offsets[len + 1] = uint16_t(offsets[len] + m_counts[len]);
        unsigned next[kMaxBits + 1] = {};
        for (unsigned len = 2; len <= kMaxBits; ++len)
            next[len] = (next[len - 1] + m_counts[len - 1]) << 1;
        std::fill(std::begin(m_fast), std::end(m_fast), 0u);
        for (unsigned s = 0; s < count; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            m_symbols[offsets[len]++] = uint16_t(s);
            const unsigned code = next[len]++;
            if (len > kFastBits)
                continue;
            unsigned reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((code >> b) & 1) << (len - 1 - b);
            const uint32_t entry = s << 16 | describe(alphabet, s, len);
            for (unsigned at = reversed; at < (1u << kFastBits); at += 1u << len)
                m_fast[at] = entry;
        }
        return true;
    }

    // The entry for the code at the front of Bits (at least MaxBits of them)
    // when one look-up finds it, else 0.
    uint32_t fast(uint64_t bits) const { return m_fast[bits & ((1u << kFastBits) - 1)]; }

    // The same for any code: longer ones are found a bit at a time (RFC 1951
    // 3.2.2, codes packed first bit first); Invalid for a code not in use.
    uint32_t decode(uint64_t bits) const {
        const uint32_t e = fast(bits);
        if (e != 0)
            return e;
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            code |= int((bits >> (len - 1)) & 1);
            const int count = m_counts[len];
            if (code - count < first) {
                const unsigned s = m_symbols[index + (code - first)];
                return s << 16 | describe(m_alphabet, s, len);
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return Invalid;
    }

private:
    uint32_t m_fast[1u << kFastBits];
    uint16_t m_counts[kMaxBits + 1];
    uint16_t m_symbols[288];
    Alphabet m_alphabet = Alphabet::Literals;
};

// Skips one block's symbols up to and including its end-of-block code.
// After a refill at least 56 bits are buffered: three literals (15 bits
// each), or a length code with its extra bits (20) and a distance code with
// its extra bits (28).
bool skipSymbols(Bits& in, const Huffman& literals, const Huffman& distances) {
    for (;;) {
        if (!in.refill())
            return false;
        uint32_t e = literals.decode(in.peek());
        // Runs of literals are common: up to three fit one refill.
        for (int more = 2; (e & Literal) != 0 && more > 0; --more) {
            in.drop(skipBits(e));
            e = literals.decode(in.peek());
        }
        if ((e & Literal) != 0) {
            in.drop(skipBits(e));
            continue;
        }
        if ((e & Length) == 0) {
            in.drop(skipBits(e));
            return (e & EndOfBlock) != 0;
        }
        in.drop(skipBits(e));
        const uint32_t d = distances.decode(in.peek());
        if ((d & Distance) == 0)
            return false;
        in.drop(skipBits(d));
    }
}

bool readDynamicCodes(Bits& in, Huffman& literals, Huffman& distances) {
    unsigned hlit = 0;
    unsigned hdist = 0;
    unsigned hclen = 0;
    if (!in.take(5, hlit) || !in.take(5, hdist) || !in.take(4, hclen))
        return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286 || hdist > 30)
        return false;
    static constexpr unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned char codeLengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) {
        unsigned v = 0;
        if (!in.take(3, v))
            return false;
        codeLengths[order[i]] = (unsigned char)v;
    }
    Huffman lengthCode;
    if (!lengthCode.build(codeLengths, 19, Alphabet::CodeLengths))
        return false;
    unsigned char lengths[286 + 30] = {};
    const unsigned total = hlit + hdist;
    for (unsigned i = 0; i < total;) {
        if (!in.refill())
            return false;
        const uint32_t e = lengthCode.decode(in.peek());
        if (e == Invalid)
            return false;
        in.drop(skipBits(e));
        const unsigned symbol = e >> 16;
        if (symbol < 16) {
            lengths[i++] = (unsigned char)symbol;
            continue;
        }
        unsigned repeat = 0;
        unsigned char value = 0;
        if (symbol == 16) {
            if (i == 0 || !in.take(2, repeat))
                return false;
            repeat += 3;
            value = lengths[i - 1];
        } else if (symbol == 17) {
            if (!in.take(3, repeat))
                return false;
            repeat += 3;
        } else {
            if (!in.take(7, repeat))
                return false;
            repeat += 11;
        }
        if (repeat > total - i)
            return false;
        std::fill_n(lengths + i, repeat, value);
        i += repeat;
    }
    if (lengths[256] == 0)
        return false;
    return literals.build(lengths, hlit, Alphabet::Literals) &&
           distances.build(lengths + hlit, hdist, Alphabet::Distances);
}

void buildFixedCodes(Huffman& literals, Huffman& distances) {
    unsigned char lengths[288];
    std::fill_n(lengths, 144, 8);
    std::fill_n(lengths + 144, 112, 9);
    std::fill_n(lengths + 256, 24, 7);
    std::fill_n(lengths + 280, 8, 8);
    literals.build(lengths, 288, Alphabet::Literals);
    std::fill_n(lengths, 32, 5);
    distances.build(lengths, 32, Alphabet::Distances);
}

} // namespace

bool findLastBlock(const unsigned char* stream, std::size_t size, LastBlock& found) {
    Bits in(stream, size);
    Huffman literals;
    Huffman distances;
    bool fixedBuilt = false;
    Huffman fixedLiterals;
    Huffman fixedDistances;
    for (;;) {
        const uint64_t header = in.position();
        unsigned final = 0;
        unsigned type = 0;
        if (!in.take(1, final) || !in.take(2, type))
            return false;
        if (type == 0) {
            in.align();
            unsigned length = 0;
            unsigned complement = 0;
            if (!in.take(16, length) || !in.take(16, complement) ||
                length != (~complement & 0xFFFF) || !in.skipBytes(length))
                return false;
        } else if (type == 1) {
            if (!fixedBuilt) {
                buildFixedCodes(fixedLiterals, fixedDistances);
                fixedBuilt = true;
            }
            if (!skipSymbols(in, fixedLiterals, fixedDistances))
                return false;
        } else if (type == 2) {
            if (!readDynamicCodes(in, literals, distances) || !skipSymbols(in, literals, distances))
                return false;
        } else {
            return false;
        }
        if (final != 0) {
            const uint64_t end = in.position();
            const auto padding = unsigned((8 - end % 8) % 8);
            if (end + padding != uint64_t(size) * 8)
                return false;
            found.headerBit = header;
            found.paddingBits = padding;
            return true;
        }
    }
}

} // namespace DeflateScan
