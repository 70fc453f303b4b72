#include "QueryBox.h"

#include "shell/InputContextMenu.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>

QueryBox::QueryBox(HostServices* host, QWidget* parent)
    : QLineEdit(parent)
    , m_model(new QStringListModel(this))
    , m_completer(new QCompleter(this))
{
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
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& value) { setText(value); });
    connect(this, &QLineEdit::textEdited, this, &QueryBox::showSuggestions);
    connect(this, &QLineEdit::textChanged, this, &QueryBox::queryChanged);
}

QStringList QueryBox::suggestions() const
{
    return m_model->stringList();
}

QAbstractItemView* QueryBox::suggestionPopup() const
{
    return m_completer->popup();
}

void QueryBox::showSuggestions(const QString& text)
{
    const QStringList list = (text.isEmpty() || !m_source) ? QStringList() : m_source(text);
    m_model->setStringList(list);
    if (list.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
    m_completer->popup()->setCurrentIndex(m_model->index(0, 0));
}
