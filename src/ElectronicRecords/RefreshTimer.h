#pragma once

#include <functional>
#include <memory>

// A single pending timer: starting it again cancels the one pending. The
// categorizer's debounce runs on it; tests drive a manual one instead of waiting.
class RefreshTimer {
public:
    virtual ~RefreshTimer() = default;
    // Fires `fire` once after `ms` milliseconds, replacing a pending timer.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

// The real one, on the UI thread's event loop.
std::unique_ptr<RefreshTimer> makeQtRefreshTimer();
