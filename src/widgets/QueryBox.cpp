#include "QueryBox.h"

#include "shell/InputContextMenu.h"

#include <QAbstractListModel>
#include <QCompleter>
#include <QListView>

// The drop-down's list: entries by count, texts made when drawn.
class SuggestionModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QueryBox::SuggestionRows rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        if (!m_rows.text)
            m_rows.count = 0;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows.count;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.count
            || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return m_rows.text(index.row());
    }
    QString text(int row) const { return m_rows.text(row); }

private:
    QueryBox::SuggestionRows m_rows;
};

QueryBox::QueryBox(HostServices* host, QWidget* parent)
    : QLineEdit(parent)
    , m_model(new SuggestionModel(this))
    , m_completer(new QCompleter(this))
{
    // One name on every page, for the style sheet and for finding the page's
    // first field.
    setObjectName(QStringLiteral("QueryBox"));
    setPlaceholderText(QStringLiteral("输入并查找"));
    setFixedWidth(300);
    installInputContextMenu(this, host);

    // Not set with setCompleter(): the line edit would filter the list by its
    // own rule. The box decides what is shown.
    m_completer->setModel(m_model);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    m_completer->setMaxVisibleItems(10);
    m_completer->setWidget(this);
    // Every entry is one line: the list is laid out without measuring each of
    // its (maybe tens of thousands of) entries.
    if (auto* list = qobject_cast<QListView*>(m_completer->popup()))
        list->setUniformItemSizes(true);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& value) { setText(value); });
    connect(this, &QLineEdit::textEdited, this, &QueryBox::showSuggestions);
    connect(this, &QLineEdit::textChanged, this, &QueryBox::queryChanged);
}

void QueryBox::setSuggestionSource(SuggestionSource source)
{
    if (!source) {
        m_source = {};
        return;
    }
    m_source = [source = std::move(source)](const QString& text) {
        const QStringList list = source(text);
        return SuggestionRows{int(list.size()), [list](int i) { return list.at(i); }};
    };
}

QStringList QueryBox::suggestions() const
{
    QStringList list;
    const int count = m_model->rowCount();
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(m_model->text(i));
    return list;
}

int QueryBox::suggestionCount() const
{
    return m_model->rowCount();
}

QAbstractItemView* QueryBox::suggestionPopup() const
{
    return m_completer->popup();
}

void QueryBox::showSuggestions(const QString& text)
{
    m_model->setRows((text.isEmpty() || !m_source) ? SuggestionRows{} : m_source(text));
    if (m_model->rowCount() == 0) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
}
