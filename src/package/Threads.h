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

// One object per thread, made by `make` on the thread's first call. MinGW destroys
// a thread_local object after its thread's storage has gone (GCC PR 80816: a use
// after free as each thread ends), so there each thread's object is made once and
// never destroyed. Each call site, with its own `make`, has its own object.
template <typename T, typename Make>
T& perThread(const Make& make)
{
#ifdef __MINGW32__
    thread_local T* object = nullptr;
    if (!object)
        object = new T(make());
    return *object;
#else
    thread_local T object = make();
    return object;
#endif
}

} // namespace ooxml
