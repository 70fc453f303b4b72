#pragma once

// The workbooks under tests/data/xlsx (written by tools/make_xlsx_fixtures.py).

#include <QByteArray>
#include <QFile>
#include <QString>

inline QString xlsxFixturePath(const QString& name)
{
    return QStringLiteral(ORVANE_TEST_DATA "/xlsx/") + name;
}

// The bytes of a fixture; empty when it is not there.
inline QByteArray readFixture(const QString& name)
{
    QFile f(xlsxFixturePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
