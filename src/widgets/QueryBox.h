#pragma once

#include <QLineEdit>
#include <QStringList>

#include <functional>

class HostServices;
class QAbstractItemView;
class QCompleter;
class SuggestionModel;

// The query box of the pasted-table pages ("输入并查找", 300 pixels wide) with a
// drop-down of suggestions. On every edit the suggestion source gives the list
// to show, shown as is (the box filters nothing itself), with its first entry
// highlighted so that Enter picks it. Picking an entry puts it into the box.
class QueryBox final : public QLineEdit {
    Q_OBJECT
public:
    using SuggestionSource = std::function<QStringList(const QString& text)>;
    // A long list given by count: entry i's text is asked for only when the
    // drop-down draws it, so that a list of every row of a big table costs
    // nothing per keystroke beyond finding the rows.
    struct SuggestionRows {
        int count = 0;
        std::function<QString(int i)> text;
    };
    using SuggestionRowsSource = std::function<SuggestionRows(const QString& text)>;

    explicit QueryBox(HostServices* host, QWidget* parent = nullptr);

    void setSuggestionSource(SuggestionSource source);
    void setSuggestionSource(SuggestionRowsSource source) { m_source = std::move(source); }
    // The whole list now offered (every entry's text).
    QStringList suggestions() const;
    int suggestionCount() const;
    QAbstractItemView* suggestionPopup() const;

signals:
    // Every change of the text: typing, picking a suggestion, setText.
    void queryChanged(const QString& text);

private:
    void showSuggestions(const QString& text);

    SuggestionRowsSource m_source;
    SuggestionModel* m_model;
    QCompleter* m_completer;
};
