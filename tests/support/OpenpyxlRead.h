#pragma once

// A second reader for what the engine writes: Debian's python3 with openpyxl
// loads a workbook and reports, per sheet in tab order, its name, its state and
// the cells in A1:F12 as "A1=value" lines (formulas as written, numbers as
// Python prints them, dates as ISO text). Another program's reading catches
// output that only the engine itself would accept.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "Wine.h"

struct OpenpyxlSheet {
    QString name;
    QString state;
    QStringList cells; // "A1=1", "B1=text", in row order
    QStringList colours; // "A1 font=rgb:FF00AA55 fill=indexed:12", for cells with a value
};

struct OpenpyxlBook {
    bool ok = false;
    QString error;
    QList<OpenpyxlSheet> sheets;
    QStringList names() const
    {
        QStringList out;
        for (const OpenpyxlSheet& s : sheets)
            out.append(s.name);
        return out;
    }
};

inline OpenpyxlBook readWithOpenpyxl(const QByteArray& xlsx, bool dataOnly = false)
{
    static const char script[] = R"PY(
import json, sys, warnings, datetime
warnings.filterwarnings("ignore")
from openpyxl import load_workbook
wb = load_workbook(sys.argv[1], data_only=sys.argv[2] == "1")
out = []
for ws in wb.worksheets:
    cells = []
    colours = []
    for row in ws.iter_rows(min_row=1, max_row=12, min_col=1, max_col=6):
        for c in row:
            if c.value is None:
                continue
            v = c.value
            if isinstance(v, (datetime.datetime, datetime.date)):
                v = v.isoformat()
            cells.append("%s=%s" % (c.coordinate, v))
            colours.append("%s font=%s:%s fill=%s:%s" % (
                c.coordinate, c.font.color.type if c.font.color else None,
                c.font.color.value if c.font.color else None,
                c.fill.fgColor.type if c.fill.fill_type else None,
                c.fill.fgColor.value if c.fill.fill_type else None))
    out.append({"name": ws.title, "state": ws.sheet_state, "cells": cells, "colours": colours})
print(json.dumps(out))
)PY";
    OpenpyxlBook book;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xlsx) != xlsx.size()) {
        book.error = QStringLiteral("cannot write the workbook");
        return book;
    }
    file.close();
    QProcess python;
    python.start(debianPython3(),
                 {QStringLiteral("-c"), QString::fromUtf8(script), pathForUnixProgram(path),
                  dataOnly ? QStringLiteral("1") : QStringLiteral("0")});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0) {
        book.error = QString::fromUtf8(python.readAllStandardError());
        return book;
    }
    for (const QJsonValue& v : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        const QJsonObject o = v.toObject();
        OpenpyxlSheet s;
        s.name = o.value(QStringLiteral("name")).toString();
        s.state = o.value(QStringLiteral("state")).toString();
        for (const QJsonValue& c : o.value(QStringLiteral("cells")).toArray())
            s.cells.append(c.toString());
        for (const QJsonValue& c : o.value(QStringLiteral("colours")).toArray())
            s.colours.append(c.toString());
        book.sheets.append(s);
    }
    book.ok = true;
    return book;
}
