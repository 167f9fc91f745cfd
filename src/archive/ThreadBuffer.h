#pragma once
// A buffer that grows to the largest size asked of it and is then reused.
// Kept per thread (thread_local), its pages are faulted in once per thread,
// not once for every file: with many small files, fresh pages per file cost
// more in the kernel than reading the files does.

#include <cstddef>
#include <memory>

class ThreadBuffer {
public:
    // Room for Size bytes; what the buffer held before is not kept.
    char* get(std::size_t size) {
        if (m_capacity < size) {
            m_bytes.reset();
            m_bytes = std::make_unique_for_overwrite<char[]>(size);
            m_capacity = size;
        }
        return m_bytes.get();
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_capacity = 0;
};
