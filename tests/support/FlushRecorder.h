#ifndef MAROVIN_TESTS_SUPPORT_FLUSHRECORDER_H
#define MAROVIN_TESTS_SUPPORT_FLUSHRECORDER_H

#include <streambuf>
#include <string>

// What a reader at the other end of a stream has got: the text flushed so
// far apart from what is still waiting, and in how many writes it came.
class FlushRecorder : public std::streambuf {
public:
    std::string pending, delivered;
    int writes = 0;

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) pending += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        ++writes;
        pending.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        delivered += pending;
        pending.clear();
        return 0;
    }
};

#endif
