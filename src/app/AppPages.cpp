#include "AppPages.h"

#include "ExcelFileTools/ExcelContactPage.h"
#include "ExcelFileTools/ExcelDividePage.h"
#include "ElectronicRecords/CategorizerPage.h"
#include "ElectronicRecords/RecordsSearcherPage.h"
#include "ElectronicRecords/RecordsSettingPage.h"
#include "ExcelSearchTools/MarkPage.h"
#include "ExcelSearchTools/NotePage.h"
#include "ExcelSearchTools/SearchPage.h"
#include "ExcelSearchTools/SimilarityPage.h"
#include "ExcelSearchTools/VotePage.h"
#include "TemplateGenerators/WordTemplatePage.h"
#include "TemplateGenerators/ExcelTemplateGeneratorPage.h"
#include "shell/Routes.h"

void registerAllPages()
{
    // Each page folder adds its registrations here, one line per page:
    //   registerPage(QStringLiteral("/ExcelSearchTools/search"), createSearchPage);
    registerPage(QStringLiteral("/ExcelFileTools/ExcelDivide"), createExcelDividePage);
    registerPage(QStringLiteral("/ExcelFileTools/ExcelContact"), createExcelContactPage);
    registerPage(QStringLiteral("/ElectronicRecords/searcher"), createRecordsSearcherPage);
    registerPage(QStringLiteral("/ElectronicRecords/categorizer"), createCategorizerPage);
    registerPage(QStringLiteral("/ElectronicRecords/setting"), createRecordsSettingPage);
    registerPage(QStringLiteral("/ExcelSearchTools/search"), createSearchPage);
    registerPage(QStringLiteral("/ExcelSearchTools/marker"), createMarkPage);
    registerPage(QStringLiteral("/ExcelSearchTools/vote"), createVotePage);
    registerPage(QStringLiteral("/ExcelSearchTools/note"), createNotePage);
    registerPage(QStringLiteral("/ExcelSearchTools/similarity"), createSimilarityPage);
    registerPage(QStringLiteral("/TemplateGenerators/WordTemplateGenerator"), createWordTemplatePage);
    registerPage(QStringLiteral("/TemplateGenerators/ExcelTemplateGenerator"),
                 createExcelTemplateGeneratorPage);
}
