/*
 * Checks the CSV report of a building from single cells up to the file handed to the share sheet.
 * The fixture's store feeds buildingReportTable and buildingReportRows, whose output is compared
 * with literal text, while csvField, toCsv and safeFileName run alone on tables of cases. The
 * export tests take the whole path: a file is written under a temporary parent folder and a
 * recording sheet keeps the request. That parent is set outside any object, so each export test
 * puts it back before its last checks. Failures are read from the messenger's current message.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/export_folder.h"
#include "core/store_fixture.h"
#include "kit/messenger.h"
#include "platform/share_sheet.h"
#include "reports/building_report.h"
#include "reports/reports_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <sys/stat.h>

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::jalaliNoon;
using ravelto::testing_support::ReportsFixture;

namespace {

// Every part gets its newline, the last one too, so an expected text must end in a line break just
// as the report does.
QString csvLines(std::initializer_list<const char *> parts)
{
    QString out;
    for (const char *p : parts)
        out += QString::fromUtf8(p) + QLatin1Char('\n');
    return out;
}

mode_t modeOf(const QString &path)
{
    // lstat judges the path itself and does not follow a link. The zeroed struct makes a failed
    // call return 0, which matches no expected mode.
    struct stat st {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of
    // these also fails a comparison.
    return st.st_mode & 07777;
}

// The fixture's building with a settled invoice whose title a spreadsheet would
// take for a formula, and an inactive one that must show nowhere.
class BuildingReportTest : public ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // Split between two units, 50,000 each; the CSV test expects exactly these shares.
        InvoiceItem misc = makeItem(QStringLiteral("misc"), QStringLiteral("i3"), 100'000, {u1.id, u3.id});
        i3 = addTitled(QStringLiteral("i3"), QStringLiteral("=HYPERLINK(\"x\"),1"), jalaliNoon(1403, 8, 2),
                       {misc});
        // Changes the stored invoice by its id; the copy in i3 was taken before and keeps its old
        // status.
        store->setInvoiceStatus(i3.id, InvoiceStatus::settled);
        InvoiceItem gas = makeItem(QStringLiteral("gas"), QStringLiteral("i4"), 800'000, {u1.id, u2.id});
        // No other invoice uses this category, so a leak of the inactive one would add a column as
        // well as 800,000 to the totals.
        gas.category = QStringLiteral("gas");
        i4 = addTitled(QStringLiteral("i4"), QStringLiteral("قبض گاز"), jalaliNoon(1403, 8, 3), {gas});
        store->setInvoiceActive(i4.id, false);
    }

    // Empty when nothing is shown, which is how the tests assert that an export raised no message.
    QString snack() const { return messenger.current() ? messenger.current()->message : QString(); }

    Invoice i3, i4;
    // Declared before the messenger, which takes its address: it is built first and destroyed
    // last.
    QWidget host;
    ui::Messenger messenger{&host};
};

TEST_F(BuildingReportTest, CsvBytesOfASmallBuilding)
{
    const QByteArray bytes = buildingReportRows(*store, building).toUtf8();
    // The byte order mark is three bytes in UTF-8; the comparison below skips them with mid(3).
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The figures hang together: unit 6 owes 400,000 less the 100,000 paid in part, plus 250,000,
    // hence the balance of -550,000. Mehr's categories add up to 2,400,000, the sum of its two
    // invoices.
    EXPECT_EQ(
        QString::fromUtf8(bytes.mid(3)),
        csvLines({
            "گزارش ساختمان,برج یاس",
            "تاریخ خروجی,۱۴۰۳/۰۷/۱۵",
            "",
            "فاکتورها × واحدها (سهم هر واحد — پ = پرداخت‌شده، ن = "
            "ناقص)",
            "تاریخ,عنوان فاکتور,جمع فاکتور,واحد 1 — علی,واحد 3،4 — مریم,واحد 5 — سارا,واحد 6 — حسن",
            "۱۴۰۳/۰۷/۰۱,هزینه‌های مهر,1900000,400000,700000,340000,400000 ن 100000",
            "۱۴۰۳/۰۷/۱۰,نظافت راه‌پله,500000,,250000,,250000",
            "۱۴۰۳/۰۸/۰۲,\"'=HYPERLINK(\"\"x\"\"),1\",100000,50000 پ,,50000 پ,",
            "",
            "هزینه هر دسته در هر ماه",
            "ماه,قبض آب,تعمیرات,آسانسور,نظافت,متفرقه,جمع ماه",
            "مهر ۱۴۰۳,1200000,400000,300000,500000,0,2400000",
            "آبان ۱۴۰۳,0,0,0,0,100000,100000",
            "جمع,1200000,400000,300000,500000,100000,2500000",
            "",
            "تراز واحدها (منفی = بدهکار)",
            "واحد,نام,موبایل,نوع,تعداد نفرات,متراژ,تراز",
            "1,علی,0912 111 2222,مستاجر,1,,-450000",
            "3،4,مریم,09123334444,مالک,3,85.5,-950000",
            "5,سارا,09125556666,مالک,1,120.0,-150000",
            "6,حسن,۰۹۱۲۷۷۷۸۸۸۸,مالک,1,,-550000",
        }));
}

TEST_F(BuildingReportTest, PeriodBoundsAreInclusiveAndBalancesIgnoreThem)
{
    const QList<CsvRow> rows = buildingReportTable(*store, building, i2.date, i2.date);
    // Rows 0 to 4 are the title, the export date, a blank, the block's heading and its column
    // names, so the first invoice is row 5.
    ASSERT_GE(rows.size(), 7);
    EXPECT_EQ(rows[5].value(1), CsvValue(i2.title));
    EXPECT_EQ(rows[6], CsvRow{}) << "one invoice in the period";
    // Balances still cover every invoice.
    EXPECT_EQ(rows.back().back(), CsvValue(qint64(-550'000)));

    // Nothing in the period: the category block has no category and one zero total.
    const QString empty = buildingReportRows(*store, building, jalaliNoon(1404, 1, 1), std::nullopt);
    EXPECT_TRUE(
        empty.contains(QStringLiteral("\n\nهزینه هر دسته در هر ماه\nماه,جمع ماه\nجمع,0\n\nتراز واحدها")))
        << empty.toStdString();
    // The unit columns stay in the header even with no invoice row beneath it.
    EXPECT_TRUE(empty.contains(QStringLiteral("واحد 6 — حسن\n\n")));
}

TEST(CsvFieldTest, CellsAreSafeForSpreadsheets)
{
    // The apostrophe goes on text by its first character alone, so "a=b" stays bare and the number
    // -250000 keeps its sign while the text "-1" becomes "'-1". Quoting comes after it: "=a,b"
    // turns into "'=a,b" and is then wrapped for its comma.
    struct Case {
        CsvValue value;
        const char *field;
    } cases[] = {
        {CsvValue(), ""},
        {qint64(0), "0"},
        {qint64(-250'000), "-250000"},
        {85.0, "85.0"},
        {85.5, "85.5"},
        {0.1, "0.1"},
        {QStringLiteral(""), ""},
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("line\nnext"), "\"line\nnext\""},
        {QStringLiteral("cr\ronly"), "\"cr\ronly\""},
        {QStringLiteral("۱،۲۳۴ تومان"), "۱،۲۳۴ تومان"},
        {QStringLiteral("=1+2"), "'=1+2"},
        {QStringLiteral("+98912"), "'+98912"},
        {QStringLiteral("-1"), "'-1"},
        {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QStringLiteral("\tx"), "'\tx"},
        {QStringLiteral("\rx"), "\"'\rx\""},
        {QStringLiteral("=a,b"), "\"'=a,b\""},
        {QStringLiteral("a=b"), "a=b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(csvField(c.value), QString::fromUtf8(c.field)) << c.field;
    // An empty row gives an empty line, while a row of two empty cells still gives its comma.
    EXPECT_EQ(toCsv({{QStringLiteral("a"), qint64(1)}, {}, {CsvValue(), CsvValue()}}),
              QString(QChar(0xFEFF)) + QStringLiteral("a,1\n\n,\n"));
}

TEST(SafeFileNameTest, RunsOfUnsafeCharactersBecomeOneDash)
{
    // A dash counts as part of a run, so " - -" shrinks to one; runs at either end are kept as a
    // dash, not trimmed.
    struct Case {
        const char *name;
        const char *safe;
    } cases[] = {
        {"a / b", "a-b"},        {"برج یاس", "برج-یاس"}, {"x\\y:z*?\"<>|w", "x-y-z-w"},
        {"--a - -b--", "-a-b-"}, {"a\tb\nc", "a-b-c"},   {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(safeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;

    Building b;
    b.name = QStringLiteral("a / b");
    EXPECT_EQ(buildingReportFileName(b, jalaliNoon(1403, 7, 5)), QStringLiteral("report-a-b-1403-07-05.csv"));
    b.name.clear();
    // An empty name leaves both of its separators standing.
    EXPECT_EQ(buildingReportFileName(b, jalaliNoon(1403, 7, 5)), QStringLiteral("report--1403-07-05.csv"));
}

// File systems take 255 bytes of UTF-8 for a name: a Persian letter is two of
// them, a joiner three, so the cut falls where a character ends.
TEST(SafeFileNameTest, CutToTheByteLimitWhereACharacterEnds)
{
    // In bytes: three Persian letters take 6 and the dash 1, so 7 holds them all and 5 only two
    // letters. With the joiner, two letters need 2 + 2 + 3 = 7; at 6 the second letter would fit
    // alone but goes with its joiner.
    const struct {
        QString text;
        qsizetype maxBytes;
        QString safe;
    } cases[] = {
        {QStringLiteral("abcdef"), 6, QStringLiteral("abcdef")},
        {QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {QStringLiteral("برج یاس"), 7, QStringLiteral("برج-")},
        {QStringLiteral("برج یاس"), 6, QStringLiteral("برج")},
        {QStringLiteral("برج یاس"), 5, QStringLiteral("بر")},
        // The joiner belongs to the letter before it: both stay or both go.
        {QStringLiteral("می‌شود"), 7, QStringLiteral("می‌")},
        {QStringLiteral("می‌شود"), 6, QStringLiteral("م")},
        {QStringLiteral("a\U0001F600b"), 4, QStringLiteral("a")},
        {QStringLiteral("a\U0001F600b"), 5, QStringLiteral("a\U0001F600")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(safeFileName(c.text, c.maxBytes), c.safe) << c.text.toStdString() << " in " << c.maxBytes;
        EXPECT_LE(safeFileName(c.text, c.maxBytes).toUtf8().size(), c.maxBytes);
    }

    // A building named with 140 Persian letters: its report's name keeps the date and
    // the extension, and as much of the name as 255 bytes hold.
    Building b;
    const QString letters = QStringLiteral("آپارتمانمسکونیبرجیاسشمالی");
    // 140 letters are 280 bytes, over the limit before the date and extension are added.
    while (b.name.size() < 140)
        b.name += letters[b.name.size() % letters.size()];
    const QString name = buildingReportFileName(b, jalaliNoon(1403, 7, 5));
    EXPECT_LE(name.toUtf8().size(), 255);
    // "report-" takes 7 bytes and the date with its extension 15, leaving 233: 116 letters fill
    // 232, so the name comes to 254 and one byte stays free.
    EXPECT_GE(name.toUtf8().size(), 254);
    EXPECT_TRUE(name.startsWith(QStringLiteral("report-") + b.name.left(110)));
    EXPECT_TRUE(name.endsWith(QStringLiteral("-1403-07-05.csv"))) << name.toStdString();
}

TEST_F(BuildingReportTest, ExportWritesAPrivateFileAndSharesIt)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    setExportParentForTesting(temp.path());
    platform::RecordingShareSheet sheet;
    // Declared after the recorder, so it is destroyed first and never outlives the sheet it refers
    // to.
    platform::ScopedShareSheet scope(sheet);
    QWidget view;

    exportBuildingReportCsv(&view, *store, building, i1.date);
    exportBuildingReportCsv(&view, *store, building);
    // Put back before the assertions: a failed ASSERT returns at once and would leave later tests
    // with a deleted folder.
    setExportParentForTesting(QString());

    ASSERT_EQ(sheet.requests.size(), 2);
    const platform::ShareRequest &r = sheet.requests[0];
    EXPECT_EQ(r.kind, platform::ShareRequest::Kind::file);
    EXPECT_EQ(r.mimeType, QStringLiteral("text/csv"));
    EXPECT_EQ(r.text, QStringLiteral("گزارش برج یاس"));
    // The date is the day of the export, 15 Mehr, not the start of the period passed in.
    EXPECT_EQ(QFileInfo(r.path).fileName(), QStringLiteral("report-برج-یاس-1403-07-15.csv"));
    EXPECT_EQ(modeOf(QFileInfo(r.path).path()), 0700u);
    EXPECT_EQ(modeOf(r.path), 0600u);
    QFile file(r.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), buildingReportRows(*store, building, i1.date).toUtf8());
    // The second export of the day lands beside the first, not over it.
    EXPECT_NE(sheet.requests[1].path, r.path);
    EXPECT_TRUE(QFileInfo::exists(r.path));
    EXPECT_EQ(snack(), QString());
}

TEST_F(BuildingReportTest, FailedExportSaysWhyInRed)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    setExportParentForTesting(temp.path());
    platform::RecordingShareSheet sheet;
    platform::ScopedShareSheet scope(sheet);
    sheet.failure = QStringLiteral("پنل باز نشد");
    QWidget view;
    exportBuildingReportCsv(&view, *store, building);
    // Guards the dereference of the current message two lines below.
    ASSERT_NE(messenger.current(), nullptr);
    EXPECT_EQ(snack(), QStringLiteral("خطا در خروجی CSV: پنل باز نشد"));
    EXPECT_EQ(messenger.current()->background, std::optional<QColor>(QColor(0xEF, 0x44, 0x44)));
    // Clears the first failure, so the text checked at the end can only come from the second
    // export.
    messenger.closeAll();

    // A parent that is no folder: the write fails before anything is shared.
    sheet.failure.reset();
    const QString notAFolder = QDir(temp.path()).filePath(QStringLiteral("file"));
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    setExportParentForTesting(notAFolder);
    exportBuildingReportCsv(&view, *store, building);
    setExportParentForTesting(QString());
    // The one request is the refused share from before; the second export never reached the sheet.
    EXPECT_EQ(sheet.requests.size(), 1);
    EXPECT_EQ(snack(), QStringLiteral("خطا در خروجی CSV: پوشه خروجی در پوشه موقت ساخته نشد."));
}

TEST_F(BuildingReportTest, ABuildingWithAVeryLongNameExportsItsCsv)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    setExportParentForTesting(temp.path());
    platform::RecordingShareSheet sheet;
    platform::ScopedShareSheet scope(sheet);
    Building b = building;
    b.name.clear();
    const QString letters = QStringLiteral("ساختمانمسکونیبرجیاس");
    while (b.name.size() < 140)
        b.name += letters[b.name.size() % letters.size()];
    b = store->saveBuilding(b, false);
    QWidget view;
    exportBuildingReportCsv(&view, *store, b);
    setExportParentForTesting(QString());
    EXPECT_EQ(snack(), QString());
    ASSERT_EQ(sheet.requests.size(), 1);
    const QFileInfo file(sheet.requests[0].path);
    EXPECT_TRUE(file.exists());
    // The file name is the shortened one, while the shared text below carries the building's name
    // in full.
    EXPECT_EQ(file.fileName(), buildingReportFileName(b, nowMillis()));
    EXPECT_EQ(sheet.requests[0].text, QStringLiteral("گزارش ") + b.name);
}

} // namespace
