#pragma once

// Filling of one WordprocessingML content part (document body, header or footer)
// held as a pugixml document. The package layer (DocumentTemplate.cpp) supplies the
// picture store, which adds media parts and relationships.

#include "ooxml/DocumentTemplate.h"
#include "ooxml/DocumentValue.h"
#include "ooxml/EngineError.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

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

// Fills the part in place. On refusal returns false, leaves the part in an
// unspecified state and says why in *error.
bool fillDocumentPart(pugi::xml_document& part, const DocumentValue& data, DocumentPictureStore* pictures,
                      EngineError* error);

// The part's XML as written into the package: standalone declaration, no indentation.
QByteArray writeDocumentPart(const pugi::xml_document& part);

// The media types a picture may have, with the extension its media part gets.
QString documentPictureExtension(const QString& mediaType); // empty when not allowed

} // namespace ooxml
