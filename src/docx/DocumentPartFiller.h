#pragma once

// Filling of one WordprocessingML content part (document body, header or footer)
// held as a pugixml document. The package layer (DocumentTemplate.cpp) supplies the
// picture store, which adds media parts and relationships.

#include "docx/DocumentTemplate.h"
#include "docx/DocumentValue.h"
#include "package/EngineError.h"
#include "package/SplicingDeflater.h"
#include "package/Zip.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ooxml {

class DocumentPictureStore {
public:
    virtual ~DocumentPictureStore() = default;
    // The relationship id, in the part being filled, of a media part holding the
    // picture's bytes. Only called with a non-empty source in one of the five formats.
    virtual QString embedPicture(const PictureValue& picture) = 0;
    // A drawing id used nowhere else in the document.
    virtual quint32 nextDrawingId() = 0;
};

// How content parts are parsed: whitespace-only text is kept where it is the only
// content of an element (a w:t holding one space), DOCTYPEs are never expanded.
inline constexpr unsigned kDocumentParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Why filling stops. Thrown anywhere inside the filler and its package layer, and
// caught once, where the result is made.
struct DocumentFillFailure {
    EngineError error;
};

[[noreturn]] void refuseFill(ErrorCode code, const QString& detail, const QString& subject = QString());

// Filled copies of sections that are final once filled, kept as their XML text,
// deflated, instead of as nodes: a table loop of 100,000 rows would otherwise hold
// millions of nodes. The part then holds placeholders that only the writers below
// read.
struct DocumentFrozenText {
    std::vector<DeflatedPiece> pieces; // each ends on a full flush, spliced as it is
};

// Fills the part in place. On refusal returns false, leaves the part in an
// unspecified state and says why in *error. With `frozen`, copies that are final are
// written out as XML while filling, and the part must be written with that store.
bool fillDocumentPart(pugi::xml_document& part, const DocumentValue& data, DocumentPictureStore* pictures,
                      EngineError* error, DocumentFrozenText* frozen = nullptr);

// The part's XML as written into the package: standalone declaration, no indentation.
QByteArray writeDocumentPart(const pugi::xml_document& part, const DocumentFrozenText* frozen = nullptr);
// The same, deflated into a ZIP entry as it is written, never holding the whole
// text; empty when the compressor fails.
std::optional<ZipRawEntry> writeDocumentPartDeflated(const pugi::xml_document& part,
                                                     const DocumentFrozenText* frozen, int level);

// The media types a picture may have, with the extension its media part gets.
QString documentPictureExtension(const QString& mediaType); // empty when not allowed

} // namespace ooxml
