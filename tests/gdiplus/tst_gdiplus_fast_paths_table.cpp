// SPDX-License-Identifier: MIT
#include <QFile>
#include <QTest>

#include <cstdio>

#include "gdiplus/fast_paths_p.h"

// The architecture page shows the table of fast paths as the code has it: the rows between its
// two markers are made from FastPaths, and a change to either without the other fails here
// with the rows the page should hold.

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Rows()
{
    QString rows = QStringLiteral(
        "| Path | Applies when | Where it is taken | Promise | Test | Benchmark row |\n"
        "|---|---|---|---|---|---|\n");
    for (const FastPathRow& row : FastPaths) {
        const QString promise = row.promise == Promise::SameAsGeneral
            ? QStringLiteral("bit for bit the pixels of the way it shortcuts")
            : QStringLiteral("within the reference: %1").arg(Text(row.bound));
        rows += QStringLiteral("| `%1` | %2 | %3 | %4 | %5 | `%6` |\n")
                    .arg(Text(row.name), Text(row.when), Text(row.function), promise,
                         Text(row.test), Text(row.benchmark));
    }
    return rows;
}

}  // namespace

class TestGdiplusFastPathsTable : public QObject
{
    Q_OBJECT

private slots:
    void pageShowsTheTable();
};

void TestGdiplusFastPathsTable::pageShowsTheTable()
{
    QFile page(QStringLiteral(REGION_DEMO_SOURCE_DIR "/docs/architecture.md"));
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
    const QString text = QString::fromUtf8(page.readAll());
    const QString begin = QStringLiteral("<!-- the table of fast paths: FastPaths -->\n");
    const QString end = QStringLiteral("<!-- end of the table of fast paths -->");
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = text.indexOf(end);
    QVERIFY2(from >= 0 && to > from, "the page has no table between its markers");
    const QString shown = text.mid(from + begin.size(), to - from - begin.size());
    const QString made = Rows();
    if (shown != made) {
        (void)std::fputs(qPrintable(made), stderr);
        QFAIL("the page's table is not the code's; the rows above are what it should hold");
    }
}

QTEST_MAIN(TestGdiplusFastPathsTable)
#include "tst_gdiplus_fast_paths_table.moc"
