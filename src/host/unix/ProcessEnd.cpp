#include "host/ProcessEnd.h"

int endProcess(int exitCode)
{
    return exitCode;
}
