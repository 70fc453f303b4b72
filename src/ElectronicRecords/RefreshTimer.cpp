#include "RefreshTimer.h"

#include <QTimer>

namespace {

class QtRefreshTimer final : public RefreshTimer {
public:
    QtRefreshTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Taken out first: the callback may start the timer again.
            auto fire = std::move(m_fire);
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }
    void start(int ms, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_timer.start(ms);
    }
    void cancel() override
    {
        m_timer.stop();
        m_fire = nullptr;
    }
    bool isPending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

std::unique_ptr<RefreshTimer> makeQtRefreshTimer()
{
    return std::make_unique<QtRefreshTimer>();
}
