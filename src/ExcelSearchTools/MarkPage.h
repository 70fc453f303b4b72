#pragma once

#include <QWidget>

class Feedback;
class PastedTableWorkspace;
class QCheckBox;
class QPushButton;
struct PageContext;

// "表格标记": tick rows of a pasted table off and export them with a 是/否
// column 选择. A pasted 选择 column gives the first marks: only "是" ticks.
class MarkPage final : public QWidget {
    Q_OBJECT
public:
    explicit MarkPage(const PageContext& context, QWidget* parent = nullptr);
    ~MarkPage() override;

    PastedTableWorkspace* workspace() const { return m_workspace; }
    QCheckBox* feedbackSwitch() const { return m_feedbackSwitch; }
    QPushButton* exportButton() const { return m_export; }

    // Ticks or unticks a table row, as its check box does.
    void setMark(int tableRow, bool ticked);

private:
    void markPastedRows();

    Feedback* m_feedback;
    PastedTableWorkspace* m_workspace;
    QPushButton* m_export;
    QCheckBox* m_feedbackSwitch;
};

QWidget* createMarkPage(const PageContext& context);
