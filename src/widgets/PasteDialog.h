#pragma once

#include <QDialog>

class HostServices;
class QPlainTextEdit;
class QPushButton;

// "放入表格数据": a modal dialog with one multi-line box for text copied from a
// spreadsheet. A page keeps one for its lifetime, so the text stays from one
// opening to the next, whichever button closed it. Open it with open(); connect
// accepted() to take the text. Tab moves to "确定"; Ctrl+Enter confirms. The
// text comes back as pasted, non-breaking spaces and line separators included.
class PasteDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PasteDialog(HostServices* host, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    QPlainTextEdit* textBox() const { return m_box; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_box;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
