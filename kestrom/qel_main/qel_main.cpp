#include "qel_main.h"

int QelMain(int argc, char** argv)
{
    return 0;
}
