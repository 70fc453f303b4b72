#pragma once

#include "host/HostServices.h"

#include <QList>
#include <QString>
#include <QStringList>

// The images waiting in the drop folder: entries directly in it that are record
// images, in natural order.
QStringList PendingImageNames(const QList<DirEntry>& dropFolderEntries);

// An owner folder of the library with the keyword it is found by.
struct OwnerSuggestion {
    QString name;
    QString keyword; // 关键词: the name, its full pinyin and its initials
};

// The folders directly in the library root (links to folders included, as in the
// listing), in natural order of their names.
QList<OwnerSuggestion> OwnerSuggestionsFrom(const QList<DirEntry>& rootEntries);

// Names of the owners whose keyword contains text (letter case counts), in owner
// order; none for an empty text.
QStringList SuggestOwners(const QList<OwnerSuggestion>& owners, const QString& text);

// The extension of a file name: the text after its last ".", case kept; empty
// when there is no ".".
QString FileExtension(const QString& name);
