#include "CommandLine.h"

std::optional<QString> commandLineInfo(const QStringList& args)
{
    for (const QString& arg : args) {
        if (arg == QStringLiteral("--version") || arg == QStringLiteral("-v"))
            return QStringLiteral("Orvane " ORVANE_VERSION "\n");
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            return QStringLiteral(
                "用法：Orvane [选项]\n"
                "Orvane " ORVANE_VERSION
                "：名单表格办公工具箱（表格搜索、表格文件工具、模板生成、电子档案）。\n"
                "\n"
                "选项：\n"
                "  -h, --help     显示本帮助并退出\n"
                "  -v, --version  显示版本号并退出\n"
                "\n"
                "数据（电子档案、resource.map.json、file-watcher 扫描文件夹）保存在程序所在的文件夹；\n"
                "该文件夹不可写时（例如安装在 /usr/bin），保存在用户数据文件夹（Linux 上为 ~/.local/share/Orvane）。\n");
        }
    }
    return std::nullopt;
}
