#include "PageExport.h"

#include "shell/PageContext.h"
#include "widgets/PastedTableWorkspace.h"

#include <QPointer>
#include <QPushButton>

QPushButton* makeExportButton(QWidget* page, const PageContext& context, PastedTableWorkspace* workspace,
                              const QString& defaultName, ExportConversion convert)
{
    auto* button = new QPushButton(QStringLiteral("导出"), page);
    workspace->setSaveButton(button);
    HostServices* host = context.host;
    Feedback* feedback = context.feedback;
    QObject::connect(button, &QPushButton::clicked, page,
                     [page, button, host, feedback, workspace, defaultName, convert] {
                         button->setEnabled(false);
                         QPointer<QPushButton> guard(button);
                         ExportTable(page, *host, feedback, workspace->table().rows, defaultName, convert,
                                     [guard](ExportOutcome) {
                                         if (guard)
                                             guard->setEnabled(true);
                                     });
                     });
    return button;
}
