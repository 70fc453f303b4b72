#include "app/AppPages.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    registerAllPages();
    return 0;
}
