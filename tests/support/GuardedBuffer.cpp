/*
 * Maps whole pages, makes the last one inaccessible and copies the bytes so that they end exactly
 * where it begins.
 */
#include "support/GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace tuiotest {

GuardedBuffer::GuardedBuffer(const std::vector<char>& bytes) : length(static_cast<int>(bytes.size())) {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up and adds one page. With 4096-byte pages, 100 bytes get two data pages and start at
    // offset 8092; an empty buffer still gets one, with begin at the guard.
    std::size_t dataPages = (bytes.size() + page - 1) / page + 1;
    mappingSize = (dataPages + 1) * page;
    void* area = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::runtime_error("mmap failed");
    mapping = static_cast<char*>(area);
    char* guard = mapping + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    char* start = guard - bytes.size();
    std::copy(bytes.begin(), bytes.end(), start);
    begin = start;
}

GuardedBuffer::~GuardedBuffer() { munmap(mapping, mappingSize); }

}  // namespace tuiotest
