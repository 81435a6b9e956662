#pragma once
// Splitting row-wise work over the processor's cores with plain threads.

#include <cstddef>
#include <functional>

namespace quorvantel::modules::augment::convert::image {

// Calls work(begin, end) on disjoint ranges covering [0, count), on up to one thread per
// core (the caller's thread takes one share). Small jobs run on the caller's thread alone.
// What any share throws reaches the caller once every share has ended.
void parallel_for_rows(std::size_t count, std::size_t min_rows_per_thread,
                       const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace quorvantel::modules::augment::convert::image
