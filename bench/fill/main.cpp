// orvane-bench-fill: `fill-xlsx` alone, in a program that loads only Qt Core, so
// that what is measured is the generation and not the start-up of Qt's GUI
// libraries. orvane-bench hands `fill-xlsx` here; see FillXlsx.h.
#include "FillXlsx.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "fill-xlsx") != 0) {
        std::fprintf(stderr, "usage: orvane-bench fill-xlsx %s\n", kFillXlsxUsage);
        return 2;
    }
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return runFillXlsx(args);
}
