#pragma once

#include <QWidget>

class HostServices;
class PastedTableWorkspace;
class QPushButton;
struct PageContext;

// "表格备注": a free-text note against rows of a pasted table, exported as the
// column 备注. A row gets the field at its first edit (or from a pasted 备注
// column) and keeps it even when the note is emptied again.
class NotePage final : public QWidget {
    Q_OBJECT
public:
    explicit NotePage(const PageContext& context, QWidget* parent = nullptr);
    ~NotePage() override;

    PastedTableWorkspace* workspace() const { return m_workspace; }
    QPushButton* exportButton() const { return m_export; }

    // Sets a table row's note, as typing into its box does.
    void setNote(int tableRow, const QString& text);

private:
    HostServices* m_host;
    PastedTableWorkspace* m_workspace;
    QPushButton* m_export;
};

QWidget* createNotePage(const PageContext& context);
