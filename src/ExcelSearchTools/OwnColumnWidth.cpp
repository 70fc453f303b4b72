#include "OwnColumnWidth.h"

#include "common/PagedTable.h"
#include "common/PastedTableModel.h"

#include <QHeaderView>
#include <QTableView>

void keepOwnColumnWidth(PagedTable* table, int width)
{
    auto apply = [table, width] {
        const int column = table->model()->ownColumnIndex();
        QHeaderView* header = table->view()->horizontalHeader();
        if (column >= 0 && header->sectionSize(column) < width)
            header->resizeSection(column, width);
    };
    // Connected after the view's own handling of the reset.
    QObject::connect(table->model(), &QAbstractItemModel::modelReset, table, apply);
    QObject::connect(table->model(), &QAbstractItemModel::headerDataChanged, table, apply);
    apply();
}
