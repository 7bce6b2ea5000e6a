#ifndef MAROVIN_TESTS_SUPPORT_GUARDEDBUFFER_H
#define MAROVIN_TESTS_SUPPORT_GUARDEDBUFFER_H

#include <cstddef>
#include <vector>

namespace tuiotest {

// Holds bytes flush against an inaccessible page, so that a read past their
// end faults at once, even inside a library built without sanitizers.
class GuardedBuffer {
public:
    explicit GuardedBuffer(const std::vector<char>& bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    const char* data() const { return begin; }
    int size() const { return length; }

private:
    char* mapping;
    std::size_t mappingSize;
    const char* begin;
    int length;
};

}  // namespace tuiotest

#endif
