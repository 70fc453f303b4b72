#include "AppPages.h"

#include "ElectronicRecords/CategorizerPage.h"
#include "ElectronicRecords/RecordsSearcherPage.h"
#include "ElectronicRecords/RecordsSettingPage.h"
#include "ExcelFileTools/ExcelContactPage.h"
#include "ExcelFileTools/ExcelDividePage.h"
#include "ExcelSearchTools/MarkPage.h"
#include "ExcelSearchTools/NotePage.h"
#include "ExcelSearchTools/SearchPage.h"
#include "ExcelSearchTools/SimilarityPage.h"
#include "ExcelSearchTools/VotePage.h"
#include "TemplateGenerators/ExcelTemplateGeneratorPage.h"
#include "TemplateGenerators/WordTemplateGeneratorPage.h"
#include "shell/Routes.h"

void registerAllPages()
{
    // One line per page; its title and menu entry stand in the route table.
    registerPage(RoutePath::ExcelDivide, createExcelDividePage);
    registerPage(RoutePath::ExcelContact, createExcelContactPage);
    registerPage(RoutePath::RecordsSearcher, createRecordsSearcherPage);
    registerPage(RoutePath::RecordsCategorizer, createCategorizerPage);
    registerPage(RoutePath::RecordsSetting, createRecordsSettingPage);
    registerPage(RoutePath::Search, createSearchPage);
    registerPage(RoutePath::Marker, createMarkPage);
    registerPage(RoutePath::Vote, createVotePage);
    registerPage(RoutePath::Note, createNotePage);
    registerPage(RoutePath::Similarity, createSimilarityPage);
    registerPage(RoutePath::WordTemplateGenerator, createWordTemplateGeneratorPage);
    registerPage(RoutePath::ExcelTemplateGenerator, createExcelTemplateGeneratorPage);
}
