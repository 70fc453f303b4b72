#include "PastedTableModel.h"

PastedTableModel::PastedTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void PastedTableModel::setTable(const PastedTable* table)
{
    beginResetModel();
    m_table = table;
    m_shown.clear();
    m_first = 0;
    m_count = 0;
    rebuildColumns();
    endResetModel();
}

void PastedTableModel::setOwnColumn(const QString& name, bool textless)
{
    beginResetModel();
    m_own = name;
    m_ownTextless = textless;
    rebuildColumns();
    endResetModel();
}

void PastedTableModel::rebuildColumns()
{
    m_columns = m_table ? m_table->titles : QStringList();
    if (!m_own.isEmpty() && !m_columns.contains(m_own))
        m_columns.append(m_own);
}

void PastedTableModel::setShownRows(const QList<int>& rows)
{
    beginResetModel();
    m_shown = rows;
    m_first = 0;
    m_count = 0;
    endResetModel();
}

void PastedTableModel::setShownRows(const QList<int>& rows, int count)
{
    beginResetModel();
    m_shown = rows;
    m_first = 0;
    m_count = std::clamp(count, 0, int(m_shown.size()));
    endResetModel();
}

void PastedTableModel::setPage(int first, int count)
{
    beginResetModel();
    m_first = std::clamp(first, 0, int(m_shown.size()));
    m_count = std::clamp(count, 0, int(m_shown.size()) - m_first);
    endResetModel();
}

int PastedTableModel::ownColumnIndex() const
{
    return m_own.isEmpty() ? -1 : int(m_columns.indexOf(m_own));
}

void PastedTableModel::refresh()
{
    if (m_count > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_count - 1, int(m_columns.size()) - 1));
}

int PastedTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int PastedTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant PastedTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_table || !index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const int row = tableRow(index.row());
    if (row < 0 || row >= m_table->rows.size())
        return {};
    const QString& name = m_columns.value(index.column());
    if (m_ownTextless && name == m_own)
        return {};
    return m_table->rows[row].text(name);
}

QString PastedTableModel::copyText(const QModelIndex& index) const
{
    if (!m_table || !index.isValid())
        return QString();
    const int row = tableRow(index.row());
    if (row < 0 || row >= m_table->rows.size())
        return QString();
    // The own column's value even where a widget stands in for the text; a
    // tick reads as the export writes it.
    const PastedRow& pasted = m_table->rows[row];
    const QString& name = m_columns.value(index.column());
    const QVariant value = pasted.value(name);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    return pasted.text(name);
}

QVariant PastedTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return m_columns.value(section); // the whole title where the header shortens it
    if (role != Qt::DisplayRole)
        return {};
    return m_first + section + 1;
}

Qt::ItemFlags PastedTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && m_ownTextless && index.column() == ownColumnIndex())
        flags |= Qt::ItemIsEditable;
    return flags;
}
