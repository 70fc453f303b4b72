#pragma once

// The data a document template is filled with: text, number, boolean, nothing,
// list, record or picture. Lists and records share their elements on copy, so
// handing a thousand rows around costs nothing.

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace ooxml {

// A picture to place at a tag: the file's bytes go into the document unchanged.
struct PictureValue {
    QByteArray source; // empty: the tag is removed and nothing inserted
    QString format; // image/png, image/jpeg, image/gif, image/bmp or image/svg+xml
    double width = 0; // pixels
    double height = 0;
};

class DocumentValue;
using DocumentList = std::vector<DocumentValue>;
using DocumentRecord = std::map<QString, DocumentValue>;

class DocumentValue {
public:
    enum class Kind { Nothing, Text, Number, Boolean, List, Record, Picture };

    DocumentValue() = default; // nothing
    DocumentValue(const QString& text);
    DocumentValue(const char* utf8Text);
    DocumentValue(double number);
    DocumentValue(int number);
    DocumentValue(bool value);
    DocumentValue(DocumentList list);
    DocumentValue(DocumentRecord record);
    DocumentValue(PictureValue picture);

    Kind kind() const { return m_kind; }
    bool isNothing() const { return m_kind == Kind::Nothing; }

    const QString& text() const { return m_text; }
    double number() const { return m_number; }
    bool boolean() const { return m_bool; }
    const DocumentList& list() const;
    const DocumentRecord& record() const;
    const PictureValue& picture() const;

    // The field of a record; null when this is not a record or lacks the name.
    const DocumentValue* field(const QString& name) const;

    // Sections keep their content for a true value: every record, true, any
    // number but 0, any text but the empty one. Lists are not judged by truth.
    bool isTrue() const;

    // What a tag shows: nothing and containers as empty text, numbers in their
    // shortest decimal form (1, 2.5, 0.1), booleans as true/false.
    QString toText() const;

private:
    Kind m_kind = Kind::Nothing;
    QString m_text;
    double m_number = 0;
    bool m_bool = false;
    std::shared_ptr<const DocumentList> m_list;
    std::shared_ptr<const DocumentRecord> m_record;
    std::shared_ptr<const PictureValue> m_picture;
};

// Shortest decimal text that reads back as the same number, never in exponent
// form and without grouping: 13800138000 stays a phone number.
QString documentNumberText(double number);

} // namespace ooxml
