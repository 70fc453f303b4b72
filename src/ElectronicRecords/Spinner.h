#pragma once

#include <QWidget>

class QTimer;

// A turning arc with an optional text under it ("加载中..."), laid over a busy
// area. Hidden when not spinning.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, const QString& text = QString());

    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_timer;
    QString m_text;
    int m_angle = 0;
    bool m_spinning = false;
};
