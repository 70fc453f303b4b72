#pragma once

#include "VoteCount.h"

#include <QWidget>

class Feedback;
class HostServices;
class PastedTableWorkspace;
class QCheckBox;
class QPushButton;
struct PageContext;

// "投票统计": counts votes per row of a pasted table with minus and plus
// controls or by typing, and exports the counts as numbers. A pasted 投票数
// column gives the first counts.
class VotePage final : public QWidget {
    Q_OBJECT
public:
    explicit VotePage(const PageContext& context, QWidget* parent = nullptr);
    ~VotePage() override;

    PastedTableWorkspace* workspace() const { return m_workspace; }
    QCheckBox* feedbackSwitch() const { return m_feedbackSwitch; }
    QPushButton* exportButton() const { return m_export; }

    // A table row's count; nothing when it was emptied.
    VoteCount count(int tableRow) const;

private:
    void countPastedRows();
    void setCount(int tableRow, const VoteCount& count, int step);

    HostServices* m_host;
    Feedback* m_feedback;
    PastedTableWorkspace* m_workspace;
    QPushButton* m_export;
    QCheckBox* m_feedbackSwitch;
};

QWidget* createVotePage(const PageContext& context);
