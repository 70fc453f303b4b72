#pragma once

#include "shell/PageContext.h"

#include <QStringList>
#include <QWidget>

class FlowLayout;
class QLineEdit;
class QPushButton;

// "电子档案库设置": edits the record types of electronic-records/config.json. The
// working list lives as long as the page; nothing is written until "保存".
class RecordsSettingPage final : public QWidget {
    Q_OBJECT
public:
    explicit RecordsSettingPage(const PageContext& context, QWidget* parent = nullptr);

    const QStringList& tags() const { return m_tags; }

    // A tag's text: names over 20 characters show their first 20 and "...".
    static QString tagText(const QString& name);

    // Removes every tag equal to name.
    void removeTag(const QString& name);
    // Appends text unless it is empty or already present (exact comparison).
    bool addTag(const QString& text);
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void rebuildTags();
    void openAddBox();
    void closeAddBox();

    PageContext m_context;
    QStringList m_tags;
    QWidget* m_tagArea = nullptr;
    FlowLayout* m_flow = nullptr;
    QPushButton* m_addTag = nullptr;
    QLineEdit* m_addBox = nullptr;
    QPushButton* m_saveButton = nullptr;
    bool m_addOpen = false;
};

QWidget* createRecordsSettingPage(const PageContext& context);
