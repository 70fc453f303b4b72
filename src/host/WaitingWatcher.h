#pragma once

#include <QFutureWatcher>

// A future watcher that, when destroyed, waits for the work it watches.
//
// Work run on a pool thread often reaches the host services or other objects
// that its page only borrows. Parented to the page, this watcher keeps such
// work from outliving the page: closing the page waits for the last file read
// or write instead of leaving it to run against a host that may be gone by
// then. Use it for work that is short or must not be cut off (a write); the
// result of the finished work is dropped with the page.
template <typename T>
class WaitingWatcher final : public QFutureWatcher<T> {
public:
    explicit WaitingWatcher(QObject* parent = nullptr)
        : QFutureWatcher<T>(parent)
    {
    }
    ~WaitingWatcher() override { this->waitForFinished(); }
};
