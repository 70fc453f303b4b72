#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Structural checks of a written .xlsx package, for every test that writes one:
//   QCOMPARE(checkPackage(bytes), QStringList());
// Each problem is one readable line naming the part. Checked:
// - every internal relationship target exists; relationship ids are unique per part;
// - every part has a content type (Default by extension or Override);
// - sheet names are valid and unique without regard to case; each sheet points at
//   a worksheet part;
// - every localSheetId is below the sheet count, and a built-in name
//   (print area, print titles, filter range) names the sheet it belongs to;
// - table ids and names are unique in the workbook;
// - every shared-string index and style index is in range;
// - every shared formula has its master on the sheet;
// - no cell holds both an inline string and a value.
QStringList checkPackage(const QByteArray& bytes);

// The same for each .xlsx entry of a ZIP archive (a split result); problems are
// prefixed with the entry's name. Folder entries are skipped.
QStringList checkArchiveOfPackages(const QByteArray& archive);

// The entries of a package that hold a Strict-conformance name (a namespace or
// relationship type under purl.oclc.org): none in a usual workbook.
QStringList partsWithStrictNames(const QByteArray& bytes);
