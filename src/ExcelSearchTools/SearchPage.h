#pragma once

#include <QWidget>

struct PageContext;
class PastedTableWorkspace;

// "表格速查": finds rows of a pasted table by name, full pinyin or initials.
// The table always comes from a parse of the paste box's text, so a change of
// the key column parses that text again (even when it was never confirmed).
class SearchPage final : public QWidget {
    Q_OBJECT
public:
    explicit SearchPage(const PageContext& context, QWidget* parent = nullptr);

    PastedTableWorkspace* workspace() const { return m_workspace; }

private:
    PastedTableWorkspace* m_workspace;
};

QWidget* createSearchPage(const PageContext& context);
