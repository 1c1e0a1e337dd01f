// The export pages on the reports fixture: the picture drawn off screen at 2.5
// (its QR code decodes to the card's digits), the PDF over its pages, the
// notice of a picture too tall, the export action with its busy state, file
// names and errors, a page whose record goes, the period chips, and the
// pictures of every page and report in every look.

#include "buildings/building_page.h"
#include "buildings/unit_page.h"
#include "core/export_folder.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/store.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_links.h"
#include "kit/components.h"
#include "kit/messenger.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "platform/barcodes.h"
#include "platform/picture_files.h"
#include "platform/share_sheet.h"
#include "reports/debt_reminder_sheet.h"
#include "reports/export_pages.h"
#include "reports/reports_fixture.h"
#include "reports/share_panel.h"
#include "support/pdf_tools.h"
#include "ui/shell_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::jalaliNoon;

namespace {

// Text read back from a PDF can have its spaces in other places than the source, so the tests
// strip them and look for strings that are themselves written without spaces. The string is taken
// by value, so the caller's copy stays whole.
QString withoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Each test gets its own object of this class, and with it a fresh export folder and no window.
// Tests of a bare report view can work without a window; the first push makes one.
class ExportPagesTest : public testing_support::ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // Checked before the path is used: a folder that could not be made fails the test here.
        ASSERT_TRUE(exportDir.isValid());
        // From here on, exports are written under the test's own temporary folder, which
        // QTemporaryDir removes when the fixture object goes.
        setExportParentForTesting(exportDir.path());
    }
    void TearDown() override
    {
        setExportParentForTesting(QString());
        // The pages hold on to the store they were built with, so the window showing them goes
        // before the base fixture takes its own state down.
        window.reset();
        ReportsFixture::TearDown();
    }

    // Returns the page with its own type, so a test can reach accessors such as periodBar()
    // without a cast. Tests create the page with new, hand it over here and do not delete it
    // themselves. The round of events afterwards lets the page settle before it is checked.
    template <typename P> P *push(P *page)
    {
        // Later pushes in the same test go on top of the same navigator, which is how a test can
        // hold several pages at once.
        if (!window)
            window = shell_test::makeWindow();
        window->navigator().push(page);
        QCoreApplication::processEvents();
        return page;
    }
    // Turns the event loop until the export is over. It stops after 50 rounds, so an export that
    // hangs shows up as a failed expectation in the test and not as a run without end.
    static void waitFor(ExportPage *page)
    {
        for (int i = 0; i < 50 && page->isBusy(); ++i)
            QCoreApplication::processEvents();
    }
    // Many ledger lines of u3 on 1 Shahrivar 1403: a statement taller than one picture's limit.
    void addLedgerLines(int count)
    {
        AppStore::Batch batch(*store);
        for (int i = 0; i < count; ++i) {
            LedgerEntry e;
            // The ids are built from the index alone, so a second call in one test would use the
            // same ids again.
            e.id = QStringLiteral("tall-%1").arg(i);
            e.buildingId = building.id;
            e.unitId = u3.id;
            // Even indexes are debits and odd ones credits, each one larger than the line before:
            // 10,000 owed, then 10,001 credited. A pair thus nets to a credit of 1, and 400 lines
            // to a credit of 200, so the balance stays small however long the list gets.
            e.type = i % 2 ? LedgerType::credit : LedgerType::debit;
            e.amount = 10'000 + i;
            e.title = QStringLiteral("ثبت %1").arg(i);
            e.date = jalaliNoon(1403, 6, 1);
            store->saveLedgerEntry(e, true);
        }
        batch.commit();
    }
    // Gives an empty string both when there is no messenger and when it shows nothing, so a test
    // can compare with an empty string to say that no message is up.
    static QString snack()
    {
        Messenger *m = Messenger::instance();
        return m && m->current() ? m->current()->message : QString();
    }

    // Declared before the window, so it is destroyed after it even when TearDown has not reset the
    // window.
    QTemporaryDir exportDir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ExportPagesTest, CaptureIsDrawnAtTwoAndAHalfAndItsQrReadsTheCardDigits)
{
    InvoiceImageView view(*store);
    view.setInvoice(i1);
    // setInvoice only chooses the record; the tests call rebuild after each change of record or
    // period and before they measure or draw.
    view.rebuild();
    const QImage image = captureImage(&view);
    // The report is 720 logical pixels wide, and 720 × 2.5 = 1800.
    EXPECT_EQ(image.width(), 1800);
    // The height is rounded up, so a last row that is only partly covered is kept.
    EXPECT_EQ(image.height(), qCeil(view.reportHeight() * 2.5));

    bool found = false;
    // Any one of the decoded codes may be the match, so the result is gathered over the whole
    // list.
    for (const platform::DetectedCode &code : platform::decodeBarcodes(image))
        found = found || code.text == QStringLiteral("6037991234567890");
    EXPECT_TRUE(found);

    EXPECT_THROW(captureImage(nullptr), Error);
}

// capturePng and captureImage must agree pixel for pixel. A band drawn with a wrong offset, or a
// seam that lost a row, would make the two differ.
TEST_F(ExportPagesTest, PictureDrawnBandByBandIsTheWholePicture)
{
    UnitsStatementView view(*store);
    view.setBuilding(building);
    view.rebuild();
    // More than 2048 rows means at least five bands, so the comparison below crosses at least four
    // seams. A shorter fixture would let the test pass without trying what it is for.
    ASSERT_GT(view.reportHeight() * 2.5, 4 * 512) << "several bands of 512 rows";
    const QImage whole = captureImage(&view);
    // QImage compares unequal when the formats differ, and a decoded PNG may come back in another
    // format than the drawn picture, hence the conversion first.
    EXPECT_EQ(QImage::fromData(capturePng(&view)).convertToFormat(QImage::Format_RGB32), whole);
}

TEST(CapturePixelRatio, TwoAndAHalfUntilTheHeightReachesTheLimit)
{
    // The ratio is the smaller of 2.5 and 16384 divided by the height. The two meet at 6553.6, as
    // 6553.6 × 2.5 = 16384; at 10,000 the limit rules and gives 1.6384, and at 65,556 it is down
    // to about 0.25.
    const struct {
        double height;
        double ratio;
    } cases[] = {{1, 2.5}, {2000, 2.5}, {6553.6, 2.5}, {10'000, 1.6384}, {65'556, 16384.0 / 65'556}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(capturePixelRatio(c.height), c.ratio) << c.height;
}

TEST_F(ExportPagesTest, StatementTallerThanTheLimitIsDrawnSmallerAndItsPdfKeepsItsSize)
{
    addLedgerLines(400);
    UnitStatementView view(*store);
    view.setUnit(u3);
    view.rebuild();
    const double ratio = capturePixelRatio(view.reportHeight());
    // Makes sure the 400 lines really pass the limit; at the full 2.5 the checks below would say
    // nothing about shrinking.
    ASSERT_LT(ratio, 2.5);

    const QByteArray png = capturePng(&view);
    const QImage image = QImage::fromData(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.height(), report::kMaxPictureSide);
    // The width shrinks by the same ratio as the height, so the proportions are kept.
    EXPECT_EQ(image.width(), qCeil(720 * ratio));
    EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2), qRgb(255, 255, 255)); // drawn throughout

    // The document goes over as many pages as it needs, its texts as large as ever.
    const ReportPdf pdf = reportPdf(&view, QStringLiteral("صورت‌وضعیت"));
    // The document is not bound by the picture's limit: length turns into more pages and not into
    // smaller text.
    EXPECT_GT(pdf.pages, 20);
    EXPECT_GE(pdf.smallestTextPoints, 9.0);
}

// Past 16384 logical pixels the picture would be narrower than its own 720: every
// export page says so, and points to the PDF, until a shorter period brings it back.
TEST_F(ExportPagesTest, PictureTooTallForALegiblePngSaysSoOnEveryPage)
{
    auto *page = push(new UnitStatementExportPage(*store, u3.id));
    // The notice is there from the start and is only shown or hidden, so the test can hold on to
    // the page and ask again after each change. isHidden tells the notice's own state, whether or
    // not its parents are on screen.
    ASSERT_NE(page->tallNotice(), nullptr);
    EXPECT_TRUE(page->tallNotice()->isHidden());

    addLedgerLines(900);
    // Brings the page up to date at once, so the height read next already counts the new lines.
    page->refreshNow();
    // Below a ratio of 1 the picture is narrower than 720 pixels. That is a stricter bound than
    // the 2.5 at which shrinking starts, so a picture can be reduced and still carry no notice.
    ASSERT_LT(capturePixelRatio(page->view()->reportHeight()), 1.0);
    EXPECT_FALSE(page->tallNotice()->isHidden());
    // Reads the first TextLabel inside the notice, so the notice must keep its wording in that
    // label.
    const auto noticeText = [](ExportPage *p) { return p->tallNotice()->findChild<TextLabel *>()->text(); };
    EXPECT_EQ(
        noticeText(page),
        QStringLiteral(
            "تصویر این صورت‌وضعیت آن‌قدر بلند است که کوچک و "
            "ناخوانا می‌شود. برای این طول، خروجی PDF را بگیرید یا "
            "بازه کوتاه‌تری انتخاب کنید."));

    // The fixture's today is in Mehr and the added lines are dated in Shahrivar, so this period
    // leaves them out and the report is short again. No refreshNow is needed: the chip itself
    // updates the page.
    shell_test::click(page->periodBar()->chips()[1]); // the current month holds none of them
    EXPECT_TRUE(page->tallNotice()->isHidden());

    // An invoice of 400 items.
    QList<InvoiceItem> items;
    // Every item is charged to u1 alone and has its own id, title and amount, so the invoice grows
    // by a row for each.
    for (int i = 0; i < 400; ++i) {
        InvoiceItem item =
            makeItem(QStringLiteral("many-%1").arg(i), QStringLiteral("many"), 1'000 + i, {u1.id});
        item.title = QStringLiteral("قلم %1").arg(i);
        items.append(item);
    }
    const Invoice many =
        addTitled(QStringLiteral("many"), QStringLiteral("بلند"), jalaliNoon(1403, 7, 2), items);
    // An ordinary invoice first, to show that the notice depends on the height and not on the kind
    // of page.
    auto *shortInvoice = push(new InvoiceImageExportPage(*store, i1.id));
    ASSERT_NE(shortInvoice->tallNotice(), nullptr);
    EXPECT_TRUE(shortInvoice->tallNotice()->isHidden());
    auto *tallInvoice = push(new InvoiceImageExportPage(*store, many.id));
    ASSERT_LT(capturePixelRatio(tallInvoice->view()->reportHeight()), 1.0);
    // The wording differs from the statement's: an invoice has no period to shorten, so only the
    // PDF is offered.
    EXPECT_FALSE(tallInvoice->tallNotice()->isHidden());
    EXPECT_EQ(
        noticeText(tallInvoice),
        QStringLiteral(
            "تصویر این فاکتور آن‌قدر بلند است که کوچک و ناخوانا "
            "می‌شود. برای این طول، خروجی PDF را بگیرید."));
}

// The rules of paginate, tried on a page 900 high. It takes the break positions as plain data, so
// no report has to be drawn.
TEST(Paginate, PagesEndAtTheLastBreakThatFits)
{
    QList<ReportBreak> everyHundred;
    // Plain row breaks at 100, 200 and so on up to 2400; the end of the document at 2500 is not
    // listed as a break.
    for (int y = 100; y < 2500; y += 100)
        everyHundred.append({double(y), false});
    // The rows of one card, a page that goes on with it repeating a head of 150 (or 300).
    const auto card = [](double repeatHeight, QList<ReportBreak> more = {}) {
        QList<ReportBreak> breaks;
        // Each of these breaks lies inside card 7 and carries the height of the head that a page
        // starting there would repeat.
        for (int y = 100; y < 2000; y += 100)
            breaks.append({double(y), false, 7, repeatHeight});
        breaks += more;
        // The extra breaks were appended at the end, so they are sorted into place: 1420 has to
        // stand between 1400 and 1500.
        std::stable_sort(breaks.begin(), breaks.end(),
                         [](const ReportBreak &a, const ReportBreak &b) { return a.y < b.y; });
        return breaks;
    };
    const struct {
        // Printed when the case fails, to tell which row of the table it was.
        const char *what;
        double height;
        // A break is its position and whether it lies between groups; one inside a card adds the
        // card's number and the height of the head to repeat.
        QList<ReportBreak> breaks;
        // A page is its top and bottom, and, when it begins by repeating a head, the card's number
        // and that head's height.
        QList<PageSpan> pages;
    } cases[] = {
        {"a document that fits one page", 500, {{100, true}, {300, false}}, {{0, 500}}},
        {"one exactly a page high", 900, {{450, false}}, {{0, 900}}},
        {"one that needs three", 2500, everyHundred, {{0, 900}, {900, 1800}, {1800, 2500}}},
        {"a row taller than the room left goes to the next page",
         1400,
         {{100, false}, {850, false}, {1000, false}, {1200, false}},
         {{0, 850}, {850, 1400}}},
        {"a row taller than a page is cut where the page ends",
         2000,
         {{100, false}, {1300, false}},
         {{0, 100}, {100, 1000}, {1000, 1300}, {1300, 2000}}},
        {"a break between groups that fills two thirds wins",
         1500,
         {{700, true}, {880, false}},
         {{0, 700}, {700, 1500}}},
        {"one that leaves more than a third empty does not",
         1500,
         {{500, true}, {880, false}},
         {{0, 880}, {880, 1500}}},
        {"a break at the page's very top makes no page",
         1000,
         {{0, true}, {950, false}},
         {{0, 900}, {900, 1000}}},
        {"nothing to lay out", 0, {}, {}},
        {"a page that goes on inside a card has its room less the head it repeats",
         2000,
         card(150),
         {{0, 900}, {900, 1600, 7, 150}, {1600, 2000, 7, 150}}},
        {"a head of a third of the page or more is not repeated",
         2000,
         card(300),
         {{0, 900}, {900, 1800}, {1800, 2000}}},
        {"two thirds of the room the repeated head leaves",
         2000,
         card(150, {{1420, true}}),
         {{0, 900}, {900, 1420, 7, 150}, {1420, 2000}}},
    };
    // With a head of 150, the second page has 900 − 150 = 750 left, so from 900 it reaches 1650
    // and ends at the row break 1600. Add a group break at 1420 and it wins, since 1420 − 900 =
    // 520 is over two thirds of 750, which is 500. The page after it starts between groups and
    // repeats no head. A head of 300 is already a third of 900, so it is left out and the pages
    // are full again.
    for (const auto &c : cases)
        EXPECT_EQ(paginate(c.height, c.breaks, 900), c.pages) << c.what;
}

TEST(PageNumberText, PersianDigits)
{
    EXPECT_EQ(pageNumberText(1, 1), QStringLiteral("صفحه ۱ از ۱"));
    EXPECT_EQ(pageNumberText(3, 12), QStringLiteral("صفحه ۳ از ۱۲"));
}

TEST(DocumentText, LineBreaksAndControlsReadAsOneSpace)
{
    // A carriage return with its line feed counts as one break and gives one space, while two line
    // feeds give two. Tab, U+2028 and the bell character each become a space. The direction
    // isolates U+2066 and U+2069 and the zero-width non-joiner must come through, as the order and
    // shape of the text depend on them.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("قبض\rآب"), QStringLiteral("قبض آب")},
        {QStringLiteral("قبض\r\nآب"), QStringLiteral("قبض آب")},
        {QStringLiteral("قبض\n\nآب"), QStringLiteral("قبض  آب")},
        {QStringLiteral("a\tb\u2028c\u0007d"), QStringLiteral("a b c d")},
        {QStringLiteral("هزینه‌ها \u2066123\u2069"),
         QStringLiteral("هزینه‌ها \u2066123\u2069")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(documentText(c.in), c.out) << c.in.toStdString();
}

// A document that fits one page still gives one: the header at its top, the page's
// number at its foot, every text at 9 pt or more, the QR code readable at 150 dpi.
TEST_F(ExportPagesTest, ShortDocumentIsOneLegiblePageWithItsNumber)
{
    // The file is read back with outside tools, so without them the test stops here and names the
    // package to install.
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    UnitsStatementView view(*store);
    view.setBuilding(building);
    // The empty period sets no bounds; the text beside it is only what the header shows for it.
    view.setPeriod({}, QStringLiteral("همه سوابق"));
    view.rebuild();
    const ReportPdf pdf = reportPdf(&view, QStringLiteral("صورت‌وضعیت"));
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_GE(pdf.smallestTextPoints, 9.0);

    const testing_support::PdfFile file(pdf.bytes);
    // The page count is checked twice: as the writer reports it above, and here as another program
    // reads it from the bytes.
    EXPECT_EQ(file.pages(), 1);
    // A4 in points, rounded to whole numbers.
    EXPECT_EQ(file.pageSize(), QStringLiteral("595 x 842"));
    const QString text = withoutSpaces(file.text(1));
    EXPECT_TRUE(text.contains(QStringLiteral("صفحه۱از۱"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ravelto")));
    // An ellipsis would mean that some text was cut short to fit its place.
    EXPECT_FALSE(text.contains(QStringLiteral("…")));

    const QImage page = file.render(1, 150);
    ASSERT_FALSE(page.isNull());
    QStringList codes;
    for (const platform::DetectedCode &code : platform::decodeBarcodes(page))
        codes.append(code.text);
    // The page may hold other codes too, so the card's digits only have to be among those found.
    EXPECT_TRUE(codes.contains(QStringLiteral("6037991234567890"))) << codes.join(u' ').toStdString();
}

// A long statement goes over pages cut only where a row ends (a page that goes
// on with its manual entries beginning with their title, continued), each page
// numbered "صفحه N از M", the header on the first page and the footer on the last.
TEST_F(ExportPagesTest, LongStatementGoesOverPagesCutBetweenRows)
{
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    // The count is chosen so that the statement fills four pages; the checks below are written for
    // that number.
    addLedgerLines(32);
    UnitStatementView view(*store);
    view.setUnit(u3);
    view.setPeriod({}, QStringLiteral("همه سوابق"));
    view.rebuild();
    const ReportPdf pdf = reportPdf(&view, QStringLiteral("صورت‌وضعیت"));
    ASSERT_EQ(pdf.pages, 4);
    EXPECT_GE(pdf.smallestTextPoints, 9.0);

    // Lays the view out once more with the document's width and smallest text size, so that its
    // breaks stand at the same heights as those the PDF was cut at. The size is divided by the
    // scale to turn points on paper into the view's own units.
    const ReportView::Layout layout =
        view.layOut(document::kDocumentWidth, document::kSmallestPoints / document::kScale);
    ASSERT_EQ(pdf.spans.size(), 4);
    EXPECT_EQ(pdf.spans.front().top, 0);
    // The empty padding under the last row is left off, so it cannot push out a page of its own.
    EXPECT_DOUBLE_EQ(pdf.spans.back().bottom, layout.height - report::kBottomPadding);
    // Goes over the joints between pages only; the last page ends with the document and not at a
    // break.
    for (qsizetype i = 0; i + 1 < pdf.spans.size(); ++i) {
        // Each page starts just where the one before ended, so no row is lost or printed twice.
        // Exact equality is meant here and below, as the positions are handed on and not computed
        // again.
        EXPECT_EQ(pdf.spans[i].bottom, pdf.spans[i + 1].top);
        EXPECT_TRUE(std::any_of(layout.breaks.cbegin(), layout.breaks.cend(),
                                [&](const ReportBreak &b) { return b.y == pdf.spans[i].bottom; }))
            << "page " << i + 1 << " ends at " << pdf.spans[i].bottom << ", where no row ends";
    }

    const testing_support::PdfFile file(pdf.bytes);
    EXPECT_EQ(file.pages(), 4);
    for (int page = 1; page <= 4; ++page) {
        const QString text = withoutSpaces(file.text(page));
        EXPECT_TRUE(text.contains(QStringLiteral("صفحه%1از۴").arg(toPersianDigits(QString::number(page)))))
            << page << ": " << text.toStdString();
        // The label of the report's period, its space stripped like the rest, stands for the
        // header.
        EXPECT_EQ(text.contains(QStringLiteral("بازهگزارش")), page == 1) << page;
        EXPECT_EQ(text.contains(QStringLiteral("Ravelto")), page == 4) << page;
    }
}

TEST_F(ExportPagesTest, ShareImageAndPdfWithBusyStateAndDatedNames)
{
    // Declared before the scope that points to it, so the scope ends first and the recording sheet
    // outlives its use.
    platform::RecordingShareSheet sheet;
    platform::ScopedShareSheet scope(sheet);
    auto *page = push(new UnitStatementExportPage(*store, u4.id));
    ExportActionBar *bar = page->actionBar();

    shell_test::click(bar->imageButton());
    // The page is busy as soon as the click returns, though the export itself finishes only in
    // later rounds of the event loop. That gap is what lets the test look at the busy state.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(bar->imageButton()->isEnabled());
    EXPECT_FALSE(bar->pdfButton()->isEnabled());
    EXPECT_EQ(bar->imageButton()->text(), QStringLiteral("در حال آماده‌سازی…"));
    // Passing true asks for the PDF and false for the picture. Were this press queued and not
    // dropped, three requests would be counted below where two are expected.
    page->runExport(true); // a press while busy does nothing
    waitFor(page);
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(bar->imageButton()->isEnabled());
    EXPECT_EQ(bar->imageButton()->text(), QStringLiteral("اشتراک تصویر"));

    page->runExport(true);
    waitFor(page);
    // The entries are read by index from here on, so a wrong count has to end the test.
    ASSERT_EQ(sheet.requests.size(), 2);
    const platform::ShareRequest &png = sheet.requests[0];
    EXPECT_EQ(QFileInfo(png.path).fileName(), QStringLiteral("unit-statement-1403-07-15.png"));
    EXPECT_EQ(png.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(png.text, QStringLiteral("صورت‌وضعیت مالی واحد"));
    // The files hold people's financial records, so neither the group nor other users may read
    // them.
    EXPECT_EQ(QFileInfo(png.path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QImageReader reader(png.path);
    EXPECT_EQ(reader.size().width(), 1800);
    const platform::ShareRequest &pdf = sheet.requests[1];
    EXPECT_EQ(QFileInfo(pdf.path).fileName(), QStringLiteral("unit-statement-1403-07-15.pdf"));
    EXPECT_EQ(pdf.mimeType, QStringLiteral("application/pdf"));
    // Both files were made on the same day by the same page; with a folder for each, one export
    // does not disturb the files of another.
    EXPECT_NE(QFileInfo(pdf.path).absolutePath(), QFileInfo(png.path).absolutePath()); // a folder each
    // The page stays open after sharing.
    EXPECT_EQ(window->navigator().currentWidget(), page);
}

TEST_F(ExportPagesTest, FileNamesAndShareTextsOfTheOtherPages)
{
    platform::RecordingShareSheet sheet;
    platform::ScopedShareSheet scope(sheet);
    auto *units = push(new UnitsStatementExportPage(*store, building.id));
    units->runExport(false);
    // The first export is waited for before the second page opens, which fixes the order of the
    // recorded requests.
    waitFor(units);
    auto *inv = push(new InvoiceImageExportPage(*store, i1.id));
    inv->runExport(true);
    waitFor(inv);
    ASSERT_EQ(sheet.requests.size(), 2);
    EXPECT_EQ(QFileInfo(sheet.requests[0].path).fileName(), QStringLiteral("units-statement-1403-07-15.png"));
    EXPECT_EQ(sheet.requests[0].text,
              QStringLiteral("صورت‌وضعیت مالی واحدهای ساختمان"));
    EXPECT_EQ(QFileInfo(sheet.requests[1].path).fileName(), QStringLiteral("invoice-1403-07-15.pdf"));
    EXPECT_EQ(sheet.requests[1].text, QStringLiteral("فاکتور هزینه‌های ساختمان"));
}

TEST_F(ExportPagesTest, FailureShowsTheErrorAndEndsBusy)
{
    platform::RecordingShareSheet sheet;
    // Makes the sheet fail with this text; the page is expected to put its own words in front of
    // it and show both.
    sheet.failure = QStringLiteral("پنل باز نشد");
    platform::ScopedShareSheet scope(sheet);
    auto *page = push(new InvoiceImageExportPage(*store, i1.id));
    page->runExport(false);
    waitFor(page);
    EXPECT_EQ(snack(), QStringLiteral("خطا در تهیه خروجی: پنل باز نشد"));
    EXPECT_FALSE(page->isBusy());
    // The buttons must work again after a failure, so the user can try once more.
    EXPECT_TRUE(page->actionBar()->pdfButton()->isEnabled());
}

TEST_F(ExportPagesTest, PageClosedWhileThePictureIsMadeSharesNothing)
{
    platform::RecordingShareSheet sheet;
    platform::ScopedShareSheet scope(sheet);
    auto *page = push(new UnitsStatementExportPage(*store, building.id));
    page->runExport(false);
    // runExport has only started the work, and the event loop has not turned since, so the page
    // closes in the middle of its export.
    window->navigator().pop();
    // waitFor would read the page, which may be deleted by now, so the loop is turned a fixed
    // number of times.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.requests.isEmpty());
    // Closing the page is not a failure, so no error message may appear either.
    EXPECT_EQ(snack(), QString());
}

TEST_F(ExportPagesTest, PageClosesWhenItsRecordGoes)
{
    auto *unitPage = push(new UnitStatementExportPage(*store, u1.id));
    auto *invoicePage = push(new InvoiceImageExportPage(*store, i2.id));
    // An invoice waiting behind its undo snackbar is still shown.
    store->markPendingDelete(i2.id);
    QCoreApplication::processEvents();
    EXPECT_FALSE(invoicePage->isClosing());
    // The mark is taken off first, so what closes the page is the real deletion and not the
    // waiting state.
    store->clearPendingDelete(i2.id);
    store->deleteInvoice(i2.id);
    store->deleteUnit(u1.id);
    QCoreApplication::processEvents();
    // The unit's page lies under the invoice's, so a page has to notice the loss of its record
    // even when it is not the one on top.
    EXPECT_TRUE(unitPage->isClosing());
    EXPECT_TRUE(invoicePage->isClosing());
}

TEST_F(ExportPagesTest, PeriodChipsKeepCustomDaysAndFeedTheStatement)
{
    auto *page = push(new UnitStatementExportPage(*store, u4.id));
    PeriodFilterBar *bar = page->periodBar();
    // By position, chip 0 is the whole record, chip 1 the current month and chip 3 the custom
    // range. The clicks below count on this order.
    EXPECT_TRUE(bar->chips()[0]->isSelected());
    EXPECT_FALSE(bar->fromButton()->isVisible());
    EXPECT_EQ(page->statementView()->figures().shares.size(), 2);

    shell_test::click(bar->chips()[3]);
    EXPECT_TRUE(bar->fromButton()->isVisible());
    EXPECT_EQ(bar->fromButton()->text(), QStringLiteral("از تاریخ"));
    EXPECT_EQ(bar->toButton()->text(), QStringLiteral("تا تاریخ"));
    const qint64 day5 = fromJalali(1403, 7, 5).startOfDay().toMSecsSinceEpoch();
    // Only the end day is set. The start stays open, which the header then words as "from the
    // beginning".
    bar->setCustomTo(day5);
    EXPECT_EQ(bar->toButton()->text(), QStringLiteral("تا ۱۴۰۳/۰۷/۰۵"));
    // The range ends on 5 Mehr, so of the two shares only the one from 1 Mehr is left.
    EXPECT_EQ(page->statementView()->figures().shares.size(), 1); // only i1 (1 Mehr)
    EXPECT_EQ(page->statementView()->header().periodText, QStringLiteral("از ابتدا تا ۱۴۰۳/۰۷/۰۵"));

    shell_test::click(bar->chips()[1]);
    EXPECT_EQ(page->statementView()->header().periodText, QStringLiteral("ماه جاری"));
    shell_test::click(bar->chips()[1]); // the selected chip again: unchanged
    EXPECT_EQ(bar->choice().mode, ReportRange::month);
    shell_test::click(bar->chips()[3]);
    // The day chosen earlier survives the switch to the month and back, and it filters the
    // statement again at once.
    EXPECT_EQ(bar->choice().customTo, day5);
    EXPECT_EQ(page->statementView()->figures().shares.size(), 1);
}

// The two day buttons of a custom range share one row: on a phone's width and
// with the larger text sizes each label, "از ۱۴۰۵/۰۹/۲۶" and the like, fits
// with its icon inside the button's padding.
TEST(PeriodFilterBarLook, DayLabelsFitTheirButtonsOnANarrowWindow)
{
    // A day with two digits in both month and day. Labels that write the date with its zeros, as
    // these do, have the same number of digits for each date.
    const qint64 day = jalaliNoon(1405, 12, 28);
    const struct {
        int width;
        double textScale;
    } cases[] = {{320, 1.0}, {360, 1.0}, {360, 1.15}, {360, 1.3}, {412, 1.3}};
    for (const auto &c : cases) {
        // The theme belongs to the whole application, so the text size set here would carry over
        // into later tests; the last line of this test puts the plain size back.
        applyThemeToApplication(buildTheme(false, false, c.textScale));
        QWidget frame;
        frame.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&frame);
        // With 16 on each side, a window of 320 leaves 288 for both buttons and the gap between
        // them.
        column->setContentsMargins(16, 0, 16, 0);
        auto *bar = new PeriodFilterBar(&frame);
        column->addWidget(bar);
        bar->setMode(ReportRange::custom);
        bar->setCustomFrom(day);
        bar->setCustomTo(day);
        frame.resize(c.width, 200);
        // The layout gives the buttons their real widths only once the frame is shown and the
        // events have run.
        frame.show();
        QApplication::processEvents();
        // The room left is what remains of the button after its label; below zero the text would
        // not fit.
        for (QPushButton *button : {bar->fromButton(), bar->toButton()})
            EXPECT_GE(shell_test::labelRoomLeft(button), 0)
                << button->text().toStdString() << " at " << c.width << " px, text x" << c.textScale;
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

TEST_F(ExportPagesTest, DepositCardAndStatusOfTheUnitStatement)
{
    UnitStatementView view(*store);
    view.setUnit(u4);
    view.rebuild();
    EXPECT_TRUE(view.showsDepositCard()); // owes
    // The view fills the caller's array of three, and the same array is used again for each unit
    // below: tile 0 is the debt, tile 1 the credit and tile 2 the balance.
    ReportTile tiles[3];
    view.tiles(tiles);
    EXPECT_EQ(tiles[2].label, QStringLiteral("مانده نهایی (بدهی)"));
    EXPECT_EQ(view.header().status->amount, 650'000);

    Unit nobody = unit(QStringLiteral("u9"), QStringLiteral("9"), QStringLiteral("خالی"), QString());
    nobody = saveUnit(nobody);
    view.setUnit(nobody);
    view.rebuild();
    // The box follows the balance alone. The header of this same unit still carries the card's
    // digits in its QR text, as checked below.
    EXPECT_FALSE(view.showsDepositCard()); // nothing owed: no box, whatever the card
    view.tiles(tiles);
    // Amounts of zero are grey, while a zero balance is worded as a credit and drawn in green.
    EXPECT_EQ(tiles[0].color, report::kGrey);
    EXPECT_EQ(tiles[1].color, report::kGrey);
    EXPECT_EQ(tiles[2].label, QStringLiteral("مانده نهایی (طلب)"));
    EXPECT_EQ(tiles[2].color, report::kGreen);
    EXPECT_EQ(view.header().status->words, QStringLiteral("تسویه کامل"));
    EXPECT_EQ(view.header().qrText, QStringLiteral("6037991234567890"));

    // Owed by the building: u3 paid the lift for everyone and then its own share.
    toggleUnitPaid(*store, i1.id, u3.id);
    // The same view goes on to a third unit, so anything left over from the one before would show
    // in the figures.
    view.setUnit(u3);
    view.rebuild();
    EXPECT_FALSE(view.showsDepositCard());
    view.tiles(tiles);
    EXPECT_EQ(tiles[0].color, report::kGrey);
    EXPECT_EQ(tiles[1].amount, 240'000);
    EXPECT_EQ(tiles[1].color, report::kBlue);
    EXPECT_EQ(tiles[2].label, QStringLiteral("مانده نهایی (طلب)"));
    // Nothing is owed, so the balance equals the credit of 240,000. A real credit is blue, unlike
    // the green of a balance of zero.
    EXPECT_EQ(tiles[2].amount, 240'000);
    EXPECT_EQ(tiles[2].color, report::kBlue);
    EXPECT_EQ(view.header().status->words, QStringLiteral("بستانکار از ساختمان"));
    EXPECT_EQ(view.header().status->color, report::kBlue);
    EXPECT_EQ(view.header().status->amount, 240'000);
    EXPECT_EQ(view.header().gradientFrom, report::kSky);
    EXPECT_EQ(view.header().gradientTo, report::kIndigo);
}

TEST_F(ExportPagesTest, UnitPageOpensTheStatementExport)
{
    auto *unitPage = push(new UnitPage(*store, u4.id));
    // Found by its object name, so renaming the button in the page breaks this test and not the
    // build.
    auto *button = unitPage->findChild<QAbstractButton *>(QStringLiteral("exportButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    button->click();
    QCoreApplication::processEvents();
    // The cast gives null when another kind of page is on top, so it checks both that a page
    // opened and which one.
    auto *exportPage = qobject_cast<UnitStatementExportPage *>(window->navigator().currentWidget());
    ASSERT_NE(exportPage, nullptr);
    EXPECT_EQ(exportPage->statementView()->figures().openDebt, 650'000);
}

TEST_F(ExportPagesTest, InvoicePageOpensTheInvoiceImageExportAndTheSmsSheet)
{
    installSharePanel();
    auto *invoicePage = push(new InvoiceDetailPage(*store, i1.id));
    auto *image = invoicePage->findChild<QAbstractButton *>(QStringLiteral("imageChip"));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isEnabled());
    shell_test::click(image);
    QCoreApplication::processEvents();
    auto *exportPage = qobject_cast<InvoiceImageExportPage *>(window->navigator().currentWidget());
    ASSERT_NE(exportPage, nullptr);
    EXPECT_EQ(exportPage->imageView()->figures().items.size(), 3); // i1's water, repair and lift

    // The invoice page stayed in the navigator under the export page, so its pointer still holds
    // after the pop.
    window->navigator().pop();
    QCoreApplication::processEvents();
    auto *sms = invoicePage->findChild<QAbstractButton *>(QStringLiteral("smsSheetButton"));
    ASSERT_NE(sms, nullptr);
    EXPECT_TRUE(sms->isEnabled());
    sms->click();
    Overlay *sheet = Overlay::top();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isDraggable());
    EXPECT_DOUBLE_EQ(sheet->sheetExtent(), 0.7);
    Overlay::closeTop();

    // The system sheet is set for the whole process, so it is cleared here and not left for the
    // tests that follow.
    platform::ShareSheet::setSystemSheet(nullptr);
}

TEST_F(ExportPagesTest, BuildingPageOpensTheAllUnitsStatementAndTheReminderSheet)
{
    auto *buildingPage = push(new BuildingPage(*store, building.id));
    auto *action = buildingPage->findChild<QToolButton *>(QStringLiteral("statementAction"));
    ASSERT_NE(action, nullptr);
    action->click();
    QCoreApplication::processEvents();
    auto *exportPage = qobject_cast<UnitsStatementExportPage *>(window->navigator().currentWidget());
    ASSERT_NE(exportPage, nullptr);
    // One card for each of the building's four units.
    EXPECT_EQ(exportPage->statementView()->figures().cards.size(), 4);

    showDebtReminderSheet(exportPage, *store, building.id);
    ASSERT_NE(Overlay::top(), nullptr);
    EXPECT_NE(qobject_cast<DebtReminderSheet *>(Overlay::top()->content()), nullptr);
    EXPECT_TRUE(Overlay::top()->isDraggable());
    EXPECT_DOUBLE_EQ(Overlay::top()->sheetExtent(), 0.7);
    Overlay::closeTop();
}

// ---- Pictures ----

TEST_F(ExportPagesTest, ReportPicturesAndLogoFallback)
{
    // When the folder is empty, the test still draws and checks the pictures but writes no files.
    const QString dir = shell_test::pictureFolder(QStringLiteral("reports"));
    store->setInvoiceStatus(i2.id, InvoiceStatus::settled);
    // A manual debit gives the statement of u3 a ledger row, so its picture shows that section
    // too.
    LedgerEntry e;
    e.id = QStringLiteral("l1");
    e.buildingId = building.id;
    e.unitId = u3.id;
    e.type = LedgerType::debit;
    e.amount = 75'000;
    e.title = QStringLiteral("جریمه دیرکرد");
    e.date = jalaliNoon(1403, 7, 8);
    store->saveLedgerEntry(e, true);

    UnitStatementView unitView(*store);
    unitView.setUnit(u3);
    unitView.setPeriod({}, QStringLiteral("همه سوابق"));
    unitView.rebuild();
    UnitsStatementView unitsView(*store);
    unitsView.setBuilding(building);
    unitsView.setPeriod({}, QStringLiteral("همه سوابق"));
    unitsView.rebuild();
    InvoiceImageView invoiceView(*store);
    invoiceView.setInvoice(i1);
    invoiceView.rebuild();
    // Held through the base type, so one loop can draw, check and save three different reports.
    const std::pair<const char *, ReportView *> views[] = {
        {"unit-statement", &unitView}, {"units-statement", &unitsView}, {"invoice", &invoiceView}};
    for (const auto &[name, view] : views) {
        const QByteArray png = capturePng(view);
        EXPECT_EQ(QImage::fromData(png).width(), 1800);
        if (!dir.isEmpty()) {
            QFile image(QStringLiteral("%1/report-%2.png").arg(dir, QString::fromLatin1(name)));
            ASSERT_TRUE(image.open(QIODevice::WriteOnly));
            image.write(png);
            QFile pdf(QStringLiteral("%1/report-%2.pdf").arg(dir, QString::fromLatin1(name)));
            ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
            pdf.write(reportPdf(view, QString::fromLatin1(name)).bytes);
        }
    }
    // Without the logo the fallback box stands in, the height unchanged.
    const double height = invoiceView.reportHeight();
    // An empty image plays the part of a missing logo. The override is not tied to this view, so
    // std::nullopt takes it back once the picture is drawn.
    setReportLogoForTesting(QImage());
    invoiceView.rebuild();
    const QImage fallback = captureImage(&invoiceView);
    setReportLogoForTesting(std::nullopt);
    // The view has not been rebuilt since, so this is still the height with the fallback box.
    EXPECT_EQ(invoiceView.reportHeight(), height);
    if (!dir.isEmpty())
        fallback.save(dir + QStringLiteral("/report-invoice-no-logo.png"));
}

TEST_F(ExportPagesTest, PagePictures)
{
    // Takes a function that makes the page and not a page, so the helper can create a new one
    // whenever it needs one.
    shell_test::savePagePictures(QStringLiteral("reports"), QStringLiteral("unit-statement-page"),
                                 [this] { return new UnitStatementExportPage(*store, u3.id); });
    shell_test::savePagePictures(
        QStringLiteral("reports"), QStringLiteral("units-statement-page-custom"),
        [this] { return new UnitsStatementExportPage(*store, building.id); },
        [](QWidget *page) {
            auto *p = static_cast<UnitsStatementExportPage *>(page);
            // The end day is left open, so the picture shows one button with a date and one with
            // its plain label.
            p->periodBar()->setMode(ReportRange::custom);
            p->periodBar()->setCustomFrom(fromJalali(1403, 7, 1).startOfDay().toMSecsSinceEpoch());
        });
    shell_test::savePagePictures(
        QStringLiteral("reports"), QStringLiteral("invoice-image-page-busy"),
        [this] { return new InvoiceImageExportPage(*store, i1.id); },
        [](QWidget *page) { static_cast<ExportPage *>(page)->actionBar()->setBusy(true); });
    // Too tall for one legible PNG: the notice above the preview.
    addLedgerLines(900);
    // The long ledger is added only now, after the ordinary page of the same unit has been
    // pictured.
    shell_test::savePagePictures(QStringLiteral("reports"), QStringLiteral("unit-statement-page-tall"),
                                 [this] { return new UnitStatementExportPage(*store, u3.id); });
    QList<InvoiceItem> items;
    for (int i = 0; i < 400; ++i)
        items.append(makeItem(QStringLiteral("many-%1").arg(i), QStringLiteral("many"), 1'000 + i, {u1.id}));
    // Stores the invoice under a known id, which is all the page below needs to find it.
    addTitled(QStringLiteral("many"), QStringLiteral("بلند"), jalaliNoon(1403, 7, 2), items);
    shell_test::savePagePictures(
        QStringLiteral("reports"), QStringLiteral("invoice-image-page-tall"),
        [this] { return new InvoiceImageExportPage(*store, QStringLiteral("many")); });
}

} // namespace
