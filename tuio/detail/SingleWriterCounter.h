#ifndef TUIO_DETAIL_SINGLEWRITERCOUNTER_H
#define TUIO_DETAIL_SINGLEWRITERCOUNTER_H

#include <atomic>
#include <cstdint>

namespace TUIO {

// A count that one thread raises and any thread may read at any time. With a
// single writer, raising it is a plain load and store, which takes no lock
// and no locked instruction; a reader sees some value the count has had.
template <class Number>
class SingleWriterCounter {
public:
    // By the writing thread only.
    void add(Number n = 1) { value.store(value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    // A level rather than a count, such as the entities tracked now.
    void set(Number n) { value.store(n, std::memory_order_relaxed); }

    Number read() const { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<Number> value{0};
};

}  // namespace TUIO

#endif
