#pragma once

#include <QWidget>

class QTimer;

// A turning arc with a caption under it, laid over its parent while work runs
// and following the parent's size; hidden while not busy.
//   Look::Small  a light veil that lets clicks through (over a button, a picture)
//   Look::Cover  a large ring over an area, taking its clicks and drops meanwhile
class BusyOverlay final : public QWidget {
    Q_OBJECT
public:
    enum class Look { Small, Cover };
    explicit BusyOverlay(QWidget* parent, Look look = Look::Small, const QString& caption = QString());

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Look m_look;
    QString m_caption;
    QTimer* m_timer;
    int m_angle = 0;
    bool m_busy = false;
};
