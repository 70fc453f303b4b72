#include "files/WorkbookFile.h"

std::optional<LoadedWorkbook> LoadWorkbookFile(const QString& fileName, const QByteArray& bytes,
                                               ooxml::EngineError* error)
{
    auto workbook = std::make_shared<ooxml::Workbook>();
    if (!workbook->load(bytes, error))
        return std::nullopt;
    LoadedWorkbook loaded;
    loaded.fileName = fileName;
    loaded.buffer = bytes;
    loaded.sheetNames = workbook->sheetNames();
    loaded.workbook = std::move(workbook);
    return loaded;
}
