#pragma once

#include <QWidget>

class QTimer;

// A large turning indicator with a caption ("加载中") that covers its parent
// while work runs, and takes its clicks and drops meanwhile.
class BusyCover final : public QWidget {
    Q_OBJECT
public:
    explicit BusyCover(QWidget* parent, const QString& caption = QStringLiteral("加载中"));

    void setBusy(bool busy);
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_caption;
    QTimer* m_timer;
    int m_angle = 0;
};
