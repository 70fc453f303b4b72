// list-records RESOURCE_DIR: prints the resource.map.json document that "更新数据"
// would write for the library under RESOURCE_DIR and its current record types.
// Reads only; the folder is never changed.
#include "Driver.h"

#include "ElectronicRecords/RecordsQuery.h"
#include "ElectronicRecords/RecordsStorage.h"
#include "host/HeadlessHost.h"
#include "shell/Stores.h"

#include <cstdio>

namespace {

int runListRecords(const QStringList& args)
{
    if (args.size() != 1) {
        driverError(QStringLiteral("expected one RESOURCE_DIR"));
        return 2;
    }
    HeadlessHost host(args.first());
    // The types as the program would hold them: the file's non-empty list, else
    // the initial one.
    QStringList types{QStringLiteral("默认")};
    if (const auto bytes = host.readBinaryFile(QStringLiteral("electronic-records/config.json")))
        if (const auto listed = AppStore::typesFromConfig(*bytes); listed && !listed->isEmpty())
            types = *listed;
    ooxml::EngineError error;
    const auto owners = ListRecordOwners(&host, kRecordsRoot, types, &error);
    if (!owners) {
        driverError(error.detail);
        return 1;
    }
    const QByteArray json = OwnersToJson(WithoutConfigEntry(*owners));
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    return 0;
}

const DriverCommand kListRecords(QStringLiteral("list-records"), QStringLiteral("RESOURCE_DIR"),
                                 runListRecords);

} // namespace
