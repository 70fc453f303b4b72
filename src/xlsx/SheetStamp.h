#pragma once

// Many filled copies of one sheet, stamped out of a saved workbook instead of
// copied one by one through the engine.
//
// The engine makes one copy of the template sheet (the pattern) and writes a
// marker (stampMarker(k)) into its k-th template cell; the workbook is saved.
// stampSheets then writes the finished archive: every entry of the saved one
// as its compressed bytes, the pattern sheet filled with the first sheet's
// values, and after it a copy per further sheet: the pattern's XML with only
// the marked cells written anew (the parts of the XML between them are
// compressed once and their compressed bytes repeated), its own copies of the
// parts the pattern sheet owns (drawings, notes), a tab in workbook.xml, a
// relationship, content types and the sheet's own defined names (print area).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a template cell becomes on a filled sheet.
struct FilledValue {
    bool isNumber = false;
    double number = 0;
    QString text; // the text; for a number the digits exactly as they came out
    bool operator==(const FilledValue& other) const = default;
};

struct StampedSheet {
    QString name; // a legal sheet name, not taken in the workbook
    QList<FilledValue> values; // one per marker, in marker order
};

struct StampPattern {
    QString workbookPart; // "xl/workbook.xml"
    int sheetIndex = 0; // the pattern sheet's tab index; the last sheet of the workbook
    QString sheetName; // its name, as the saved workbook has it
    QStringList parts; // the parts the engine's copy created, the sheet part first
    int markers = 0;
};

// The text written into the k-th template cell of the pattern sheet.
QString stampMarker(int k);

// Whether copies of a sheet whose copy created parts of these content types can
// be stamped: parts whose XML holds nothing unique to their sheet (drawings,
// charts, notes). Tables, for one, carry workbook-wide unique names and ids.
bool canStampParts(const QStringList& contentTypes);

// The finished archive; nothing when the saved workbook is not as the pattern
// says (a marker not found where a filled cell should be), and the caller
// goes the engine's way instead. `sheets` holds the pattern sheet's own values
// first, then one entry per copy, in tab order.
std::optional<QByteArray> stampSheets(const QByteArray& saved, const StampPattern& pattern,
                                      const QList<StampedSheet>& sheets);
