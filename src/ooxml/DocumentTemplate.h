#pragma once

// Filling of Word templates (.docx): tags in braces typed in the document, such as
// {姓名}, are replaced by text or pictures, and sections {#name} ... {/name} repeat
// for each element of a list or stay only when their value is true.
//
//   ooxml::DocumentFillResult r = ooxml::FillDocumentTemplate(templateBytes, data);
//   if (!r.ok()) ... r.reason ...
//
// The engine edits the package in place: the main document part and the default,
// first and even headers and footers of the last section are filled; every other
// part keeps its content.

#include "ooxml/DocumentValue.h"

#include <QByteArray>
#include <QString>

namespace ooxml {

enum class DocumentRefusal {
    None,
    NotZip,               // the bytes are not a ZIP archive
    NotDocument,          // no officeDocument relationship, or its part is missing
    BrokenXml,            // a part to fill is not well-formed XML
    TagAcrossParagraphs,  // a tag's braces lie in different paragraphs
    UnmatchedOpeningTag,  // {#x} without its closing tag
    SectionNotSiblings,   // a section's two tags are not in sibling rows or paragraphs
    TooDeep,              // XML nested deeper than kDocumentMaxDepth, or sections
                          // inside each other deeper than kMaxSectionDepth
    PictureFormat,        // a picture whose media type is not one of the five
    WriteFailed,          // the archive could not be written
};

struct DocumentFillResult {
    QByteArray document;  // the filled .docx; empty on refusal
    DocumentRefusal refusal = DocumentRefusal::None;
    QString reason;       // one line, for logs and the bench driver
    bool ok() const { return refusal == DocumentRefusal::None; }
};

// Deepest element or text a filled part may hold; the part's root is at depth 0.
// Text in a table nested five deep sits at 20.
inline constexpr int kDocumentMaxDepth = 20;

// Sections filled inside each other. Real templates use a handful; the bound keeps a
// hostile template from exhausting the stack of the thread that fills it.
inline constexpr int kMaxSectionDepth = 100;

DocumentFillResult FillDocumentTemplate(const QByteArray& templateBytes, const DocumentValue& data);

} // namespace ooxml
