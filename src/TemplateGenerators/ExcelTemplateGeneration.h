#pragma once

// One generation run of the spreadsheet template generator: a template workbook
// and a pasted table in, a workbook with a filled copy of the template sheet per
// row out. Plain logic over the workbook engine; safe on a worker thread.

#include "SheetTemplate.h"

#include <QByteArray>

#include <optional>

struct GenerateOptions {
    bool sameCellSize = true; // 统一长宽
    bool samePrintArea = true; // 统一打印范围
    bool hideUnchanged = true; // 隐藏未改动表
    // New sheets after the first are stamped out of the first one's XML (see
    // SheetStamp.h) rather than copied by the engine one by one; the result is
    // the same workbook. Off only to compare the two ways.
    bool stampCopies = true;
};

struct GenerateFailure {
    enum class Kind {
        None,
        Unreadable, // the template cannot be read as a workbook (see error: the
                    // engine's own code, an encrypted file or an old .xls included)
        BadSheetName, // a 表名 that cannot name a sheet (see rule)
        SameNewName, // two rows ask for one new sheet name
        Engine, // the engine failed on a sheet (see error)
    };
    Kind kind = Kind::None;
    SheetNameRule rule = SheetNameRule::Ok;
    QString name; // the 表名 concerned, as pasted
    ooxml::EngineError error; // the engine's reason; its detail for logs and the driver
};

struct GenerateResult {
    std::optional<QByteArray> bytes; // the output workbook; nothing on failure
    int changed = 0; // sheets filled
    int rowsWithoutName = 0; // rows without a 表名 field, given no sheet
    GenerateFailure failure;
};

GenerateResult GenerateWorkbook(const QByteArray& templateBytes, const PastedTable& data,
                                const GenerateOptions& options);

// The reason of a failed generation, in the user's words (after "生成失败："); an
// engine failure reads as on every page (engineErrorText).
QString generateFailureText(const GenerateFailure& failure);
// One line for the driver and logs.
QString generateFailureDetail(const GenerateFailure& failure);
