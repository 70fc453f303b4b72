#include "FileToolsHeader.h"

#include "widgets/FileDropZone.h"

#include <QLabel>
#include <QVBoxLayout>

FileDropZone* addWorkbookDropZone(QVBoxLayout* layout, HostServices* host, bool multiple, QWidget* parent)
{
    auto* tip = new QLabel(QStringLiteral("注意：只支持 xlsx 格式文件"), parent);
    tip->setObjectName(QStringLiteral("tip"));
    layout->addWidget(tip);

    FileDropZone::Options zone;
    zone.extension = QStringLiteral(".xlsx");
    zone.multiple = multiple;
    zone.caption = QStringLiteral("点击或拖拽表格文件");
    auto* dropZone = new FileDropZone(host, zone, parent);
    layout->addWidget(dropZone);
    return dropZone;
}
