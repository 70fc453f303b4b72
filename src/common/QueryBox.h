#pragma once

#include <QLineEdit>
#include <QStringList>

#include <functional>

class HostServices;
class QAbstractItemView;
class QCompleter;
class QStringListModel;

// The query box of the pasted-table pages ("输入并查找", 300 pixels wide) with a
// drop-down of suggestions. On every edit the suggestion source gives the list
// to show, shown as is (the box filters nothing itself), with its first entry
// highlighted so that Enter picks it. Picking an entry puts it into the box.
class QueryBox final : public QLineEdit {
    Q_OBJECT
public:
    using SuggestionSource = std::function<QStringList(const QString& text)>;

    explicit QueryBox(HostServices* host, QWidget* parent = nullptr);

    void setSuggestionSource(SuggestionSource source) { m_source = std::move(source); }
    QStringList suggestions() const;
    QAbstractItemView* suggestionPopup() const;

signals:
    // Every change of the text: typing, picking a suggestion, setText.
    void queryChanged(const QString& text);

private:
    void showSuggestions(const QString& text);

    SuggestionSource m_source;
    QStringListModel* m_model;
    QCompleter* m_completer;
};
