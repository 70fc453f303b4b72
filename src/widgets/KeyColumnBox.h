#pragma once

#include <QLineEdit>

class HostServices;

// The key-column box ("查找项"): names the column whose values are indexed. What
// the user types takes effect when the box loses focus: keyColumnCommitted then
// gives the text as it stands (not trimmed), or "姓名" when it is empty.
class KeyColumnBox final : public QLineEdit {
    Q_OBJECT
public:
    explicit KeyColumnBox(HostServices* host, QWidget* parent = nullptr);

    // The key column the box currently names.
    QString keyColumn() const;

signals:
    void keyColumnCommitted(const QString& keyColumn);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
