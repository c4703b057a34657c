// SPDX-License-Identifier: MIT
#pragma once

#include <QTest>

#include "app/platform_facts.h"
#include "gdiplus/gdiplus.h"
#include "vcl/forms.h"

// The program's tests run as its entry routine does: the platform facts passed before the
// toolkit's application object is made, the graphics layer started around the cases, and the
// forms freed before the graphics layer shuts down.
#define APP_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        PassPlatformFacts();                                                                       \
        Vcl::TApplication application(argc, argv);                                                 \
        GdiplusStartupInput input{};                                                               \
        input.GdiplusVersion = 1;                                                                  \
        ULONG_PTR token = 0;                                                                       \
        if (GdiplusStartup(&token, &input, nullptr) != Ok)                                         \
            return 1;                                                                              \
        TestClass test;                                                                            \
        const int result = QTest::qExec(&test, argc, argv);                                        \
        application.DestroyComponents();                                                           \
        GdiplusShutdown(token);                                                                    \
        return result;                                                                             \
    }
