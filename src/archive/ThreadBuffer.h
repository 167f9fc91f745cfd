#pragma once
// A buffer that grows to the largest size asked of it and is then reused.
// Kept per thread (thread_local), its pages are faulted in once per thread,
// not once for every file: with many small files, fresh pages per file cost
// more in the kernel than reading the files does. Only up to kKept bytes
// are kept between uses: a larger request gets room of its own, given back
// when the Room goes, so that a build's memory does not keep its largest
// file once per thread.

#include <cstddef>
#include <memory>

class ThreadBuffer {
public:
    static constexpr std::size_t kKept = std::size_t(1) << 20;

    // Room for a number of bytes; what the buffer held before is not kept.
    class Room {
    public:
        char* data() const { return m_data; }

    private:
        friend class ThreadBuffer;
        char* m_data = nullptr;
        std::unique_ptr<char[]> m_own;
    };

    Room get(std::size_t size) {
        Room room;
        if (size > kKept) {
            room.m_own = std::make_unique_for_overwrite<char[]>(size);
            room.m_data = room.m_own.get();
            return room;
        }
        if (!m_bytes)
            m_bytes = std::make_unique_for_overwrite<char[]>(kKept);
        room.m_data = m_bytes.get();
        return room;
    }

private:
    std::unique_ptr<char[]> m_bytes;
};
