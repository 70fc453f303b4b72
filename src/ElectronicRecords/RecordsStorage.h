#pragma once

#include "package/EngineError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class HostServices;
struct DirEntry;

// The records library on disk, relative to the resource folder:
//   electronic-records/{owner}/{type}/{name}.{extension}   filed images
//   electronic-records/config.json                          the record types
//   file-watcher/                                           images waiting to be filed
//   resource.map.json                                       cached listing of the library
inline const QString kRecordsRoot = QStringLiteral("electronic-records");
inline const QString kDropFolder = QStringLiteral("file-watcher");
inline const QString kResourceMapFile = QStringLiteral("resource.map.json");

// One record type's images of an owner.
struct TypeImages {
    QString type;
    QStringList images;
    bool operator==(const TypeImages&) const = default;
};

// One owner of the library with its images, one entry per record type in the
// order of the type list.
struct OwnerEntry {
    QString name;
    QList<TypeImages> children;
    bool operator==(const OwnerEntry&) const = default;

    // The images of `type`, or nothing when the entry does not hold that type.
    std::optional<QStringList> imagesOf(const QString& type) const;
};

// A name ending in .jpg, .jpeg or .png, whatever the letter case. Only the name
// is looked at.
bool IsRecordImage(const QString& name);

// Orders names as people expect in Chinese, whatever the system's locale: Han
// names by pinyin, letter case and accents do not count (a, A and á tie) and digit
// runs compare by value (2 before 10).
int NaturalCompare(const QString& a, const QString& b);
// Sorts by NaturalCompare; names that tie keep their order.
void NaturalSort(QStringList& names);

// Lists the owners in `root` (normally "electronic-records") with their images of
// each type in `types`. Files in the root are not owners; type folders not in
// `types` and anything deeper than the type folders are ignored. Links to folders
// count as folders, as filing follows them. Nothing (and
// `error`) when the root cannot be listed.
std::optional<QList<OwnerEntry>> ListRecordOwners(HostServices* host, const QString& root,
                                                  const QStringList& types,
                                                  ooxml::EngineError* error = nullptr);

// resource.map.json: compact UTF-8 JSON, an array of {"name", "children"} with the
// types of "children" in list order.
QByteArray OwnersToJson(const QList<OwnerEntry>& owners);
// Nothing when the text is not such a document.
std::optional<QList<OwnerEntry>> OwnersFromJson(const QByteArray& json);

// Whether `name` can stand as one folder or file name in the library: not empty,
// not "." or "..", no path separator and none of the characters file names on
// Windows cannot hold (\ / : * ? " < > | and control characters), not ending in a
// dot or a space (Windows drops them, so the name would mean another file), and not
// a device name that Windows reserves (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
// LPT9), with or without an extension ("nul.txt", "Com1.jpg"). Typed names must
// never lead outside their folder.
bool IsSafeRecordName(const QString& name);
