#pragma once

// Filling of Word templates (.docx): tags in braces typed in the document, such as
// {姓名}, are replaced by text or pictures, and sections {#name} ... {/name} repeat
// for each element of a list or stay only when their value is true.
//
//   ooxml::DocumentFillResult r = ooxml::FillDocumentTemplate(templateBytes, data);
//   if (!r.ok()) ... r.error.code, r.error.subject ...
//
// The engine edits the package in place: the main document part and the default,
// first and even headers and footers of the last section are filled; every other
// part keeps its content.

#include "docx/DocumentValue.h"
#include "package/EngineError.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace ooxml {

// The refusal kinds under their earlier names, for callers that still branch on
// them; error.code says the same and more.
enum class DocumentRefusal {
    None,
    NotZip, // the bytes are not a ZIP archive, or an entry is damaged
    NotDocument, // no officeDocument relationship, or its part is missing
    BrokenXml, // a part to fill is not well-formed XML
    TagAcrossParagraphs, // a tag's braces lie in different paragraphs, or around a text box
    UnmatchedOpeningTag, // {#x} without its closing tag
    SectionNotSiblings, // a section's two tags are not in sibling rows or paragraphs
    TooDeep, // XML nested deeper than kDocumentMaxDepth, or sections
             // inside each other deeper than kMaxSectionDepth
    PictureFormat, // a picture whose media type is not one of the five
    WriteFailed, // the archive could not be written
};

// The filled document, or why the template was refused: error.code is one of the
// document-filling codes (NotDocument, TagAcrossParagraphs, UnmatchedOpeningTag,
// SectionNotSiblings, TooDeep, PictureFormat), NotZip, ArchiveDamaged or BrokenXml
// for a package that cannot be read, or WriteFailed. error.subject names the tag
// as typed ("{#loop}") or the picture format where there is one.
struct DocumentFillResult {
    QByteArray document; // the filled .docx; empty on refusal
    EngineError error;
    DocumentRefusal refusal = DocumentRefusal::None; // error.code under its earlier name
    QString reason; // error.detail
    bool ok() const { return error.ok(); }
};

// The earlier name of an error code the filler gives.
DocumentRefusal documentRefusalOf(ErrorCode code);

// Deepest element or text a filled part may hold; the part's root is at depth 0.
// Text in a table nested five deep sits at 20.
inline constexpr int kDocumentMaxDepth = 20;

// Sections filled inside each other. Real templates use a handful; the bound keeps a
// hostile template from exhausting the stack of the thread that fills it.
inline constexpr int kMaxSectionDepth = 100;

DocumentFillResult FillDocumentTemplate(const QByteArray& templateBytes, const DocumentValue& data);

// Whether the bytes can be filled at all, opened as the filler opens them: the
// package reads, it has a main document part, and that part is well-formed XML.
// The error is what FillDocumentTemplate would refuse the same bytes with; tags
// are looked at only when filling.
EngineError CheckDocumentTemplate(const QByteArray& templateBytes);

class Package;

// A template filled many times (one document per row): its package is opened
// once, and each fill gives what FillDocumentTemplate gives for the same bytes.
//
//   const ooxml::DocumentTemplate form(templateBytes);
//   for (...) { ooxml::DocumentFillResult r = form.fill(row); ... }
class DocumentTemplate {
public:
    explicit DocumentTemplate(const QByteArray& templateBytes);
    DocumentFillResult fill(const DocumentValue& data) const;
    // As CheckDocumentTemplate.
    EngineError check() const;

private:
    std::shared_ptr<const Package> m_package; // null when the bytes cannot be filled
    EngineError m_error; // why not
};

} // namespace ooxml
