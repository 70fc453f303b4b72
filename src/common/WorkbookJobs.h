#pragma once

// The two workbook jobs of the file tools, shared by the pages and orvane-bench so
// both do exactly the same. Pure functions of bytes: call them inside
// QtConcurrent::run.
//
//   std::optional<QByteArray> zip = splitWorkbookArchive(loaded.buffer, &error);
//   std::optional<QByteArray> xlsx = mergeWorkbooks({a.buffer, b.buffer}, &error);

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct SplitOutput {
    QString sheetName;
    QByteArray bytes;   // a workbook holding only that sheet
};

// One workbook per sheet, in tab order (hidden sheets included, made visible). Each
// is the source package minus the other sheets: document properties, theme, styles,
// pictures and charts of the kept sheet stay.
std::optional<QList<SplitOutput>> splitWorkbook(const QByteArray& buffer, QString* error = nullptr);

// splitWorkbook packed into one archive with an entry "<sheet name>.xlsx" per sheet.
std::optional<QByteArray> splitWorkbookArchive(const QByteArray& buffer, QString* error = nullptr);

// The first workbook unchanged, then every sheet of the later ones whose name it
// does not hold yet (names compared without regard to case; the first one wins),
// appended visible, in list order and tab order.
std::optional<QByteArray> mergeWorkbooks(const QList<QByteArray>& buffers, QString* error = nullptr);
