#include "package/EngineError.h"

namespace ooxml {

const char* errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None:
        return "none";
    case ErrorCode::NotZip:
        return "not-zip";
    case ErrorCode::OldFormatXls:
        return "old-format-xls";
    case ErrorCode::Encrypted:
        return "encrypted";
    case ErrorCode::ArchiveTooLarge:
        return "archive-too-large";
    case ErrorCode::ArchiveDamaged:
        return "archive-damaged";
    case ErrorCode::MissingPart:
        return "missing-part";
    case ErrorCode::BrokenXml:
        return "broken-xml";
    case ErrorCode::BrokenPackage:
        return "broken-package";
    case ErrorCode::NotWorkbook:
        return "not-workbook";
    case ErrorCode::NoSheets:
        return "no-sheets";
    case ErrorCode::NoSuchSheet:
        return "no-such-sheet";
    case ErrorCode::BadSheetName:
        return "bad-sheet-name";
    case ErrorCode::DuplicateSheetName:
        return "duplicate-sheet-name";
    case ErrorCode::DamagedSheet:
        return "damaged-sheet";
    case ErrorCode::UnsupportedContent:
        return "unsupported-content";
    case ErrorCode::StrictConformance:
        return "strict-conformance";
    case ErrorCode::NotAWorksheet:
        return "not-a-worksheet";
    case ErrorCode::NotDocument:
        return "not-document";
    case ErrorCode::TagAcrossParagraphs:
        return "tag-across-paragraphs";
    case ErrorCode::UnmatchedOpeningTag:
        return "unmatched-opening-tag";
    case ErrorCode::SectionNotSiblings:
        return "section-not-siblings";
    case ErrorCode::TooDeep:
        return "too-deep";
    case ErrorCode::PictureFormat:
        return "picture-format";
    case ErrorCode::ReadFailed:
        return "read-failed";
    case ErrorCode::WriteFailed:
        return "write-failed";
    case ErrorCode::PathRefused:
        return "path-refused";
    case ErrorCode::NotFound:
        return "not-found";
    case ErrorCode::NoSuchFolder:
        return "no-such-folder";
    case ErrorCode::AccessDenied:
        return "access-denied";
    case ErrorCode::DiskFull:
        return "disk-full";
    case ErrorCode::FileInUse:
        return "file-in-use";
    case ErrorCode::ReadOnlyMedium:
        return "read-only-medium";
    }
    return "unknown";
}

} // namespace ooxml
