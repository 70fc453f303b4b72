#pragma once

// Internals shared by Workbook.cpp and SheetCopy.cpp; not for use elsewhere.

#include "ooxml/Workbook.h"
#include "ooxml/Xml.h"

#include <QHash>

#include <vector>

namespace ooxml {

inline constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct Workbook::Doc {
    pugi::xml_document doc;
};

struct Workbook::Styles {
    pugi::xml_document doc;
    bool changed = false;
    std::vector<pugi::xml_node> xfs, fonts, fills, borders, dxfs;
    QHash<int, QString> numFmts;
    // Lookup tables used when formats are added (copying from another workbook).
    bool keysBuilt = false;
    QHash<QByteArray, int> fontKeys, fillKeys, borderKeys, xfKeys, dxfKeys;
    QHash<QString, int> numFmtByCode;
    int nextNumFmtId = 164;
    mutable QHash<int, CellFormat> formatCache;

    void index();
    void buildKeys();
    pugi::xml_node list(const char* name); // creates the list in schema order when absent
};

struct Workbook::Strings {
    pugi::xml_document doc;
    bool changed = false;
    std::vector<pugi::xml_node> items;
    bool keysBuilt = false;
    QHash<QByteArray, int> keys;
};

// Text and runs of an <si> or <is> element; phonetic runs (<rPh>) are not text.
void readRichText(const pugi::xml_node& node, QString* text, QList<TextRun>* runs);

// The r:id style attribute (any prefix bound to the relationships namespace).
pugi::xml_attribute relIdAttribute(const pugi::xml_node& node);

} // namespace ooxml
