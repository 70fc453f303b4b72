#pragma once

// The same work run by several threads at once (the calling one among them), for
// jobs that share out their items themselves (an atomic counter): returns when
// every thread is done. Fewer threads when the machine has fewer cores.

#include <algorithm>
#include <thread>
#include <vector>

namespace ooxml {

template <typename Work>
void runOnThreads(int threads, const Work& work)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min(threads, cores); ++t)
        helpers.emplace_back([&work] { work(); });
    work();
    for (std::thread& t : helpers)
        t.join();
}

} // namespace ooxml
