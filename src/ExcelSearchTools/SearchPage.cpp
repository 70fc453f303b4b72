#include "SearchPage.h"

#include "shell/PageContext.h"
#include "widgets/PastedTableWorkspace.h"

#include <QVBoxLayout>

SearchPage::SearchPage(const PageContext& context, QWidget* parent)
    : QWidget(parent)
    , m_workspace(new PastedTableWorkspace(context.host, this))
{
    m_workspace->setKeyColumnChange(PastedTableWorkspace::KeyColumnChange::Reparse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_workspace);
}

QWidget* createSearchPage(const PageContext& context)
{
    return new SearchPage(context);
}
