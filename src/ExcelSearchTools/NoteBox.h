#pragma once

#include <QTextEdit>

class HostServices;

// The note box of one row: plain multi-line text that grows in height with its
// content instead of scrolling; line breaks may be typed.
class NoteBox final : public QTextEdit {
    Q_OBJECT
public:
    NoteBox(const QString& text, HostServices* host, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text; it is given whole.
    void noteEdited(const QString& text);
    // The height the box wants changed (more or fewer lines).
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight() const;
    void checkHeight();

    QString m_last;
    int m_lastHeight = -1;
};
