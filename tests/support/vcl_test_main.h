// SPDX-License-Identifier: MIT
#pragma once

#include <QTest>

#include "vcl/forms.h"

// The toolkit's application object makes Qt's, so a test of the toolkit runs under it
// instead of QTEST_MAIN's.
#define VCL_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        Vcl::TApplication application(argc, argv);                                                 \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
