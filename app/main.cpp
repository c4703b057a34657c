// SPDX-License-Identifier: MIT
#include "app/region_demo.h"

// Leaves start-up, message loop and teardown to RegionDemoMain, whose result becomes the exit
// status.
int main(int argc, char* argv[])
{
    return RegionDemoMain(argc, argv);
}
