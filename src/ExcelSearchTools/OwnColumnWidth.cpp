#include "OwnColumnWidth.h"

#include "common/PagedTable.h"
#include "common/PastedTableModel.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include <algorithm>
#include <memory>

namespace {

constexpr int kNarrowest = 80;
constexpr int kWidest = 140;

QStringList columnTitles(const QAbstractItemModel* model)
{
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles.append(model->headerData(c, Qt::Horizontal).toString());
    return titles;
}

} // namespace

void keepOwnColumnWidth(PagedTable* table, int width)
{
    auto fitted = std::make_shared<QStringList>();
    auto apply = [table, width, fitted] {
        PastedTableModel* model = table->model();
        const int own = model->ownColumnIndex();
        QHeaderView* header = table->view()->horizontalHeader();
        const QStringList titles = columnTitles(model);
        if (titles != *fitted) {
            *fitted = titles;
            const int others = int(titles.size()) - (own >= 0 ? 1 : 0);
            if (others > 0) {
                const int room = table->view()->viewport()->width() - (own >= 0 ? width : 0);
                const int each = std::clamp(room / others, kNarrowest, kWidest);
                for (int c = 0; c < titles.size(); ++c) {
                    if (c != own)
                        header->resizeSection(c, each);
                }
            }
        }
        if (own >= 0 && header->sectionSize(own) < width)
            header->resizeSection(own, width);
    };
    // Connected after the view's own handling of the reset.
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, table, apply);
    QObject::connect(table->model(), &QAbstractItemModel::headerDataChanged, table, apply);
    apply();
}
