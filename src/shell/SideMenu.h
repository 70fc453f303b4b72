#pragma once

#include <QWidget>

class ManageStore;
class QTreeWidget;
class QTreeWidgetItem;

// The dark side menu: logo and product name on top, the menu tree below.
// Groups start closed, several may be open, the active entry is highlighted.
class SideMenu final : public QWidget {
    Q_OBJECT
public:
    explicit SideMenu(ManageStore* manage, QWidget* parent = nullptr);

    QWidget* header() const { return m_header; }
    QTreeWidget* tree() const { return m_tree; }
    // Puts the focus into the menu, on the active page's entry (or the first
    // group): the arrows move, Right and Left open and fold a group, Enter or
    // Space opens the entry's page or folds the group.
    void focusMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void highlight(const QString& key);
    void itemClicked(QTreeWidgetItem* item);

    ManageStore* m_manage;
    QWidget* m_header;
    QTreeWidget* m_tree;
    bool m_highlighting = false;
};
