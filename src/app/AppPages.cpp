#include "AppPages.h"

#include "shell/Routes.h"

void registerAllPages()
{
    // Each page folder adds its registrations here, one line per page:
    //   registerPage(QStringLiteral("/ExcelSearchTools/search"), createSearchPage);
}
