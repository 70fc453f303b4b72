#include "TableExport.h"

namespace {

ExportValue exportValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (value.isNull())
            return std::optional<double>();
        return std::optional<double>(value.toDouble());
    case QMetaType::UnknownType:
        return std::optional<double>(); // no value: no cell
    default:
        return value.toString();
    }
}

} // namespace

QList<ExportRow> exportRows(const QList<PastedRow>& rows, const ExportConversion& convert)
{
    QList<ExportRow> out;
    out.reserve(rows.size());
    qsizetype width = 0; // rows of a table mostly have as many fields as the one before
    const auto append = [&out, &width](const PastedRow& row) {
        ExportRow exported;
        exported.reserve(width);
        row.forEachField([&exported](const PastedField& field) {
            if (field.name == KeywordField)
                return;
            if (field.value)
                exported.append({field.name, exportValue(*field.value)});
            else
                exported.append({field.name, ExportValue(std::in_place_index<0>, field.text.toString())});
        });
        width = exported.size();
        out.append(std::move(exported));
    };
    for (const PastedRow& source : rows) {
        if (convert) {
            PastedRow row = source;
            row.remove(KeywordField);
            convert(row);
            append(row);
        } else {
            append(source);
        }
    }
    return out;
}

std::optional<QByteArray> buildExportWorkbook(const QList<PastedRow>& rows, const ExportConversion& convert,
                                              ExportFailure* failure)
{
    return buildTableWorkbook(exportRows(rows, convert), failure);
}
