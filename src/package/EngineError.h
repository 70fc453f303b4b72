#pragma once

// One failure shape for every engine (ZIP, package, workbook, sheet copy, document
// filling) and for the host's file services: a code the caller can branch on, plus
// a detail for logs and the bench driver. Engines never write sentences for the
// user; the pages turn a code (and the subject it names) into Chinese text in one
// place.
//
//   ooxml::EngineError error;
//   if (!workbook.load(bytes, &error)) {
//       if (error.code == ooxml::ErrorCode::OldFormatXls) ...
//   }
//
// New codes are added at the end of their group; a code's meaning never changes.

#include <QString>

namespace ooxml {

enum class ErrorCode {
    None = 0,

    // Archive
    NotZip, // the bytes are not a ZIP archive
    OldFormatXls, // an old binary workbook (.xls) under another name
    Encrypted, // a password-protected Office file
    ArchiveTooLarge, // over the entry count, total or per-entry size, or ratio bounds
    ArchiveDamaged, // CRC or size mismatch, unreadable entry

    // Package
    MissingPart, // a part that a relationship or the format requires is absent
    BrokenXml, // a part is not well-formed XML, or nests too deep
    BrokenPackage, // content types or relationships cannot be read

    // Workbook
    NotWorkbook, // no workbook part
    NoSheets,
    NoSuchSheet,
    BadSheetName, // a name that cannot be a sheet name (subject: the name)
    DuplicateSheetName,
    DamagedSheet, // a sheet whose XML is not well-formed (subject: the sheet)
    UnsupportedContent, // content the engine cannot carry safely
    StrictConformance, // a sheet of a usual workbook cannot go into a Strict one
    NotAWorksheet, // a sheet without cells (a chart sheet) where cells are to be filled (subject: the sheet)

    // Document filling
    NotDocument,
    TagAcrossParagraphs,
    UnmatchedOpeningTag,
    SectionNotSiblings,
    TooDeep,
    PictureFormat,

    // Files
    ReadFailed,
    WriteFailed,
    PathRefused, // a path outside the allowed folder, or an unsafe name
    NotFound, // the file is not there (subject: the file)
    NoSuchFolder, // the folder to read, or to write a file into, is not there (subject: the folder)
    AccessDenied, // the system refuses access to the file or folder (subject: the path)
    DiskFull, // no room left on the disk, or over the user's quota
    FileInUse, // another program holds the file open (on Windows: a workbook open
               // in a spreadsheet program is locked)
    ReadOnlyMedium, // the disk or device cannot be written at all
};

struct EngineError {
    EngineError() = default;
    EngineError(ErrorCode c, QString s = {}, QString d = {}, QString f = {})
        : code(c)
        , subject(std::move(s))
        , detail(std::move(d))
        , file(std::move(f))
    {
    }

    ErrorCode code = ErrorCode::None;
    QString subject; // what the failure is about, as the user knows it: a sheet
                     // (by its tab name), a file, a tag; may be empty. Never an
                     // internal part or archive entry name: those go in the detail
    QString detail; // one line for logs and the driver; never shown as a sentence
    QString file; // the input file the failure came from, when a job reads
                  // several (merge); empty otherwise

    bool ok() const { return code == ErrorCode::None; }
    explicit operator bool() const { return !ok(); }
};

// Fills *error when the caller asked for one; always returns false so that a
// failing function can end with `return fail(error, ...)`.
inline bool fail(EngineError* error, ErrorCode code, const QString& detail,
                 const QString& subject = QString())
{
    if (error) {
        error->code = code;
        error->subject = subject;
        error->detail = detail;
        error->file.clear();
    }
    return false;
}

// A stable English name of the code, for the driver and for test failure messages.
const char* errorCodeName(ErrorCode code);

} // namespace ooxml
