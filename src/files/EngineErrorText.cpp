#include "files/EngineErrorText.h"

#include <optional>

namespace {

using ooxml::ErrorCode;

struct Wording {
    const char16_t* plain; // without a subject
    const char16_t* withSubject; // %1 is the subject
};

Wording wordingOf(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None:
        return {u"没有错误", u"没有错误"};
    case ErrorCode::NotZip:
        return {u"文件不是有效的 xlsx 或 docx 文件", u"文件不是有效的 xlsx 或 docx 文件"};
    case ErrorCode::OldFormatXls:
        return {u"这是旧版 .xls 格式的文件，请用表格软件另存为 .xlsx 后再试",
                u"这是旧版 .xls 格式的文件，请用表格软件另存为 .xlsx 后再试"};
    case ErrorCode::Encrypted:
        return {u"文件设有打开密码，请先取消密码后再试", u"文件设有打开密码，请先取消密码后再试"};
    case ErrorCode::ArchiveTooLarge:
        // A subject of the archive and package codes is a sheet, as the user
        // knows it; the part behind it stays in the detail.
        return {u"文件过大或内容异常，已拒绝处理", u"文件中的工作表“%1”过大或内容异常，已拒绝处理"};
    case ErrorCode::ArchiveDamaged:
        return {u"文件已损坏，无法读取", u"文件已损坏，工作表“%1”无法读取"};
    case ErrorCode::MissingPart:
        return {u"文件缺少必要的内容", u"文件缺少工作表“%1”的内容"};
    case ErrorCode::BrokenXml:
        return {u"文件内容已损坏", u"文件中的工作表“%1”已损坏"};
    case ErrorCode::BrokenPackage:
        return {u"文件结构已损坏，不是有效的 xlsx 或 docx 文件", u"文件结构已损坏（“%1”）"};
    case ErrorCode::NotWorkbook:
        return {u"文件不是 xlsx 表格文件", u"文件不是 xlsx 表格文件"};
    case ErrorCode::NoSheets:
        return {u"表格中没有工作表", u"表格中没有工作表"};
    case ErrorCode::NoSuchSheet:
        return {u"找不到要处理的工作表", u"找不到工作表“%1”"};
    case ErrorCode::BadSheetName:
        return {u"工作表名称不合法", u"工作表名称“%1”不合法"};
    case ErrorCode::DuplicateSheetName:
        return {u"工作表名称重复", u"工作表名称“%1”重复"};
    case ErrorCode::DamagedSheet:
        return {u"工作表已损坏", u"工作表“%1”已损坏"};
    case ErrorCode::UnsupportedContent:
        return {u"文件包含无法处理的内容", u"文件包含无法处理的内容“%1”"};
    case ErrorCode::StrictConformance:
        return {u"“严格”格式的表格不能与普通 xlsx 表格合并，请先另存为普通 xlsx 格式后再试",
                u"“严格”格式的表格不能与普通 xlsx 表格合并（工作表“%1”），请先另存为普通 xlsx 格式后再试"};
    case ErrorCode::NotAWorksheet:
        return {
            u"模板的第一个表不是工作表（例如图表），没有可填写的单元格，请把要填写的工作表移到最前面后再试",
            u"模板的第一个表“%1”不是工作表（例如图表），没有可填写的单元格，请把要填写的工作表移到最前面后再试"};
    case ErrorCode::NotDocument:
        return {u"文件不是 docx 文档", u"文件不是 docx 文档"};
    case ErrorCode::TagAcrossParagraphs:
        return {u"标签的“{”和“}”不在同一段落中", u"标签“%1”的“{”和“}”不在同一段落中"};
    case ErrorCode::UnmatchedOpeningTag:
        return {u"开始标签缺少对应的结束标签", u"开始标签“%1”缺少对应的结束标签"};
    case ErrorCode::SectionNotSiblings:
        return {u"标签和它的结束标签不在同级的表格行或段落中",
                u"标签“%1”和它的结束标签不在同级的表格行或段落中"};
    case ErrorCode::TooDeep:
        // The subject (a tag deep inside) says nothing the user can act on.
        return {u"文档的表格或区段嵌套过深", u"文档的表格或区段嵌套过深"};
    case ErrorCode::PictureFormat:
        // The subject is a media type, which the user never sees as such.
        return {u"表格中有无法放入文档的图片", u"表格中有无法放入文档的图片"};
    case ErrorCode::ReadFailed:
        return {u"文件不存在或无法打开", u"文件“%1”不存在或无法打开"};
    case ErrorCode::WriteFailed:
        return {u"无法写入文件", u"无法写入文件“%1”"};
    case ErrorCode::PathRefused:
        return {u"不允许使用该路径或名称", u"不允许使用路径或名称“%1”"};
    case ErrorCode::NotFound:
        return {u"文件不存在", u"文件“%1”不存在"};
    case ErrorCode::NoSuchFolder:
        return {u"文件夹不存在", u"文件夹“%1”不存在"};
    case ErrorCode::AccessDenied:
        return {u"没有访问该文件或文件夹的权限", u"没有访问“%1”的权限"};
    case ErrorCode::DiskFull:
        return {u"磁盘空间不足", u"磁盘空间不足，无法写入“%1”"};
    case ErrorCode::FileInUse:
        return {u"文件正被其他程序使用，请先在其他程序中关闭该文件后再试",
                u"文件“%1”正被其他程序使用，请先在其他程序中关闭该文件后再试"};
    case ErrorCode::ReadOnlyMedium:
        return {u"磁盘或存储设备是只读的，无法写入", u"“%1”所在的磁盘或存储设备是只读的，无法写入"};
    }
    return {u"未知错误", u"未知错误（“%1”）"};
}

// How a failure reads when the file is a Word document being filled: the archive
// and package codes call it a document, not a workbook. Other codes read as for
// every engine.
std::optional<Wording> documentWordingOf(ErrorCode code)
{
    switch (code) {
    case ErrorCode::NotZip:
    case ErrorCode::OldFormatXls: // an old binary .doc under a .docx name
    case ErrorCode::NotDocument:
    case ErrorCode::MissingPart:
        return Wording{u"文件不是 Word 文档（.docx）", u"文件不是 Word 文档（.docx）"};
    case ErrorCode::ArchiveDamaged:
    case ErrorCode::ArchiveTooLarge:
    case ErrorCode::BrokenXml:
    case ErrorCode::BrokenPackage:
        return Wording{u"文档已损坏，无法读取", u"文档已损坏，无法读取"};
    case ErrorCode::Encrypted:
        return Wording{u"文档设有密码", u"文档设有密码"};
    case ErrorCode::WriteFailed:
        return Wording{u"无法写出生成的文档", u"无法写出生成的文档"};
    default:
        return std::nullopt;
    }
}

// How a failure reads on a page that takes workbooks only: a file that is no
// archive, or an archive that is no workbook, is "not an xlsx workbook", with no
// word of documents.
std::optional<Wording> workbookWordingOf(ErrorCode code)
{
    switch (code) {
    case ErrorCode::NotZip:
        return Wording{u"文件不是有效的 xlsx 表格文件", u"文件不是有效的 xlsx 表格文件"};
    case ErrorCode::BrokenPackage:
        return Wording{u"文件结构已损坏，不是有效的 xlsx 表格文件", u"文件结构已损坏（“%1”）"};
    default:
        return std::nullopt;
    }
}

QString wordingText(const Wording& w, const ooxml::EngineError& error)
{
    QString text = QString::fromUtf16(error.subject.isEmpty() ? w.plain : w.withSubject);
    if (!error.subject.isEmpty() && text.contains(QLatin1String("%1")))
        text = text.arg(error.subject);
    if (!error.file.isEmpty())
        text = QStringLiteral("文件“%1”：").arg(error.file) + text;
    return text;
}

} // namespace

QString engineErrorReason(ErrorCode code)
{
    return QString::fromUtf16(wordingOf(code).plain);
}

QString engineErrorText(const ooxml::EngineError& error)
{
    return wordingText(wordingOf(error.code), error);
}

QString documentErrorText(const ooxml::EngineError& error)
{
    return wordingText(documentWordingOf(error.code).value_or(wordingOf(error.code)), error);
}

QString workbookErrorText(const ooxml::EngineError& error)
{
    return wordingText(workbookWordingOf(error.code).value_or(wordingOf(error.code)), error);
}
