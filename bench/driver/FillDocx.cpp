// orvane-bench fill-docx TEMPLATE.docx DATA.json OUT.docx
//
// Fills a Word template with data read from JSON: objects become records, arrays
// lists, strings, numbers, booleans and null themselves; an object
// {"$picture": "photo.png", "format": "image/png", "width": 120, "height": 120}
// becomes a picture, its path taken relative to the JSON file.

#include "Driver.h"

#include "docx/DocumentTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace {

using ooxml::DocumentValue;

struct JsonError {
    QString text;
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw JsonError{QStringLiteral("cannot read %1: %2").arg(path, f.errorString())};
    return f.readAll();
}

DocumentValue toValue(const nlohmann::json& j, const QDir& base, int depth)
{
    // Deep enough for any data table; a guard against stack exhaustion.
    if (depth > 200)
        throw JsonError{QStringLiteral("data nested too deeply")};
    switch (j.type()) {
    case nlohmann::json::value_t::null:
        return DocumentValue();
    case nlohmann::json::value_t::boolean:
        return DocumentValue(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return DocumentValue(j.get<double>());
    case nlohmann::json::value_t::string:
        return DocumentValue(QString::fromStdString(j.get<std::string>()));
    case nlohmann::json::value_t::array: {
        ooxml::DocumentList list;
        list.reserve(j.size());
        for (const auto& item : j)
            list.push_back(toValue(item, base, depth + 1));
        return DocumentValue(std::move(list));
    }
    case nlohmann::json::value_t::object: {
        if (j.contains("$picture")) {
            ooxml::PictureValue pic;
            const auto& path = j.at("$picture");
            if (path.is_string() && !path.get<std::string>().empty())
                pic.source = readFile(base.filePath(QString::fromStdString(path.get<std::string>())));
            if (j.contains("format") && j.at("format").is_string())
                pic.format = QString::fromStdString(j.at("format").get<std::string>());
            auto number = [&](const char* key) {
                if (!j.contains(key))
                    return 0.0;
                const auto& v = j.at(key);
                if (v.is_number())
                    return v.get<double>();
                if (v.is_string())
                    return QString::fromStdString(v.get<std::string>()).toDouble();
                return 0.0;
            };
            pic.width = number("width");
            pic.height = number("height");
            return DocumentValue(std::move(pic));
        }
        ooxml::DocumentRecord record;
        for (auto it = j.begin(); it != j.end(); ++it)
            record.insert_or_assign(QString::fromStdString(it.key()), toValue(it.value(), base, depth + 1));
        return DocumentValue(std::move(record));
    }
    default:
        return DocumentValue();
    }
}

int runFillDocx(const QStringList& args)
{
    if (args.size() != 3) {
        driverError(QStringLiteral("usage: orvane-bench fill-docx TEMPLATE.docx DATA.json OUT.docx"));
        return 2;
    }
    DocumentValue data;
    QByteArray templateBytes;
    try {
        templateBytes = readFile(args.at(0));
        const QByteArray json = readFile(args.at(1));
        const nlohmann::json parsed = nlohmann::json::parse(json.constBegin(), json.constEnd());
        data = toValue(parsed, QFileInfo(args.at(1)).absoluteDir(), 0);
    } catch (const JsonError& e) {
        driverError(e.text);
        return 1;
    } catch (const nlohmann::json::exception& e) {
        driverError(QStringLiteral("bad JSON: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    const ooxml::DocumentFillResult result = ooxml::FillDocumentTemplate(templateBytes, data);
    if (!result.ok()) {
        driverError(
            QStringLiteral("refused (%1%2): %3")
                .arg(QString::fromLatin1(ooxml::errorCodeName(result.error.code)),
                     result.error.subject.isEmpty() ? QString() : QStringLiteral(" ") + result.error.subject,
                     result.error.detail));
        return 1;
    }
    QSaveFile out(args.at(2));
    if (!out.open(QIODevice::WriteOnly) || out.write(result.document) != result.document.size()
        || !out.commit()) {
        driverError(QStringLiteral("cannot write %1: %2").arg(args.at(2), out.errorString()));
        return 1;
    }
    return 0;
}

const DriverCommand kFillDocx(QStringLiteral("fill-docx"), QStringLiteral("TEMPLATE.docx DATA.json OUT.docx"),
                              runFillDocx);

} // namespace
