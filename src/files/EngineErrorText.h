#pragma once

// The one place where engine failures become words for the user. Engines give a
// code, the thing it is about and the file it came from; pages show
//
//   feedback->toast(ToastKind::Error, QStringLiteral("生成失败：") + engineErrorText(error));
//
// and never the engine's detail, which stays in English for logs and the driver.

#include "package/EngineError.h"

#include <QString>

// The reason in Simplified Chinese, naming the error's subject (a sheet, a part,
// a tag) when it has one, and prefixed with its file when it names one.
QString engineErrorText(const ooxml::EngineError& error);

// The same for a failure with a Word document (a template being filled): the
// archive and package codes speak of a document ("文档已损坏，无法读取"), and a
// file that is no .docx at all, an old .doc included, is "not a Word document".
QString documentErrorText(const ooxml::EngineError& error);

// The same for a page that takes .xlsx workbooks only (表格拆分, 表格合并): a
// file that is no workbook is "not an xlsx workbook", never "xlsx or docx".
QString workbookErrorText(const ooxml::EngineError& error);

// The reason alone, for a code without a subject.
QString engineErrorReason(ooxml::ErrorCode code);
