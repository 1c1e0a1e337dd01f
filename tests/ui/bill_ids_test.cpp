/*
 * Follows a bill's numbers from a barcode photo or typed text through the editor into the store,
 * and out again to the bill cards and the clipboard. The fixture saves the building the bills
 * belong to and installs a fake scanner factory, so a scan page works without a camera: scanPhoto
 * presses the editor's scan button, feeds the page a file through a recording picker and waits
 * until the page has left the top of the navigator. Further tests check keyboard access, chip
 * wrapping and the note's height by measuring widgets and their pixels.
 */
#include "buildings/bill_ids.h"
#include "buildings/bill_scan_page.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/category_style.h"
#include "kit/components.h"
#include "kit/form_sheet.h"
#include "kit/navigator.h"
#include "platform/file_picker.h"
#include "shell_test_support.h"

#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtMath>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// Bill part 0001234567890, payment part 0000125012345: 125,000 Toman.
const QString kBill = QStringLiteral("00012345678900000125012345");

class BillIds : public shell_test::WindowWithStore {
protected:
    void SetUp() override
    {
        WindowWithStore::SetUp();
        Building b;
        b.id = "b1";
        b.name = QStringLiteral("برج آفتاب");
        store->saveBuilding(b, true);
        // The factory is shared by the whole process, so it is set before a scan page can be
        // opened and cleared again in TearDown.
        platform::BarcodeScanner::setFactory([] { return std::make_unique<platform::FakeBarcodeScanner>(); });
    }
    void TearDown() override
    {
        platform::BarcodeScanner::setFactory({});
        WindowWithStore::TearDown();
    }
    FormField *field(const char *name) { return Overlay::top()->findChild<FormField *>(name); }

    // The editor's scan button, then a photo of a bill picked on the scan page.
    void scanPhoto(const QString &path)
    {
        // An ASSERT inside this helper leaves only the helper, not the calling test, which goes on
        // with its own checks. The editor must be the topmost overlay when it is called.
        shell_test::click(Overlay::top()->findChild<QPushButton *>("scanButton"));
        auto *page = qobject_cast<BillScanPage *>(window->navigator().top());
        ASSERT_NE(page, nullptr);
        platform::RecordingFilePicker picker;
        picker.openPaths = {path};
        // Declared after the picker it refers to, so it is destroyed first and the picker outlives
        // its use.
        platform::ScopedFilePicker scoped(picker);
        page->pickImage();
        // Only the address is compared, so it does not matter whether the page has been deleted by
        // now.
        QTRY_VERIFY(window->navigator().top() != page);
        QApplication::processEvents();
    }
};

TEST_F(BillIds, ScanAPhotoOfABillFillsTheEditorThenSave)
{
    const QString photo = dir.filePath(QStringLiteral("bill.png"));
    ASSERT_TRUE(platform::barcodeImage(platform::BarcodeKind::itf, kBill, 800, 200).save(photo));
    BillIdsTab tab(*store, "b1");
    EXPECT_TRUE(tab.emptyState()->isVisibleTo(&tab));
    showBillIdEditor(*store, "b1");
    scanPhoto(photo);
    ASSERT_NE(Overlay::top(), nullptr);
    EXPECT_TRUE(Overlay::top()->isVisible());
    // The 26 digits split into 13 and 13, and the zeros in front are dropped: 0001234567890 shows
    // as 1234567890 and 0000125012345 as 125012345.
    EXPECT_EQ(field("billIdField")->text(), QStringLiteral("۱۲۳۴۵۶۷۸۹۰"));
    EXPECT_EQ(field("payIdField")->text(), QStringLiteral("۱۲۵۰۱۲۳۴۵"));
    EXPECT_EQ(field("titleField")->text(), categoryByKey("water").label); // the selected category's label
    EXPECT_EQ(field("noteField")->text(), QStringLiteral("مبلغ قبض: ۱۲۵،۰۰۰ تومان"));
    shell_test::click(shell_test::overlayButton("mainButton"));
    QApplication::processEvents();
    ASSERT_EQ(store->billIds().size(), 1);
    // Shown in Persian digits but stored in ASCII ones.
    EXPECT_EQ(store->billIds()[0].billId, QStringLiteral("1234567890"));
    EXPECT_EQ(store->billIds()[0].payId, QStringLiteral("125012345"));
    EXPECT_EQ(store->billIds()[0].category, QStringLiteral("water"));
    // The tab was built while the store held no bill, so it is refreshed before its cards are
    // counted.
    tab.refreshNow();
    ASSERT_EQ(tab.cards().size(), 1);
    // The copy button puts the ASCII digits on the clipboard.
    auto *copy = tab.cards()[0]->findChild<QToolButton *>("copyButton");
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1234567890"));
}

TEST_F(BillIds, ValidationAndBackWithoutAScan)
{
    BillIdEntry e;
    e.id = "e1";
    e.buildingId = "b1";
    e.title = QStringLiteral("برق");
    e.category = QStringLiteral("electricity");
    // Zeros in front of a stored number stay when it is edited, unlike those of the scanned parts
    // above.
    e.billId = QStringLiteral("001234");
    store->saveBillId(e, true);
    showBillIdEditor(*store, "b1", *store->billIds().begin());
    EXPECT_EQ(field("billIdField")->text(), QStringLiteral("۰۰۱۲۳۴"));
    field("titleField")->setText(QStringLiteral("  "));
    // Without a digit the field counts as empty, so the message is that the number is required.
    field("billIdField")->setText(QStringLiteral("abc"));
    shell_test::click(shell_test::overlayButton("mainButton"));
    EXPECT_EQ(field("titleField")->error(), QStringLiteral("عنوان الزامی است"));
    EXPECT_EQ(field("billIdField")->error(), QStringLiteral("شناسه قبض الزامی است"));
    // The scan page left by its back button changes nothing.
    shell_test::click(Overlay::top()->findChild<QPushButton *>("scanButton"));
    auto *page = qobject_cast<BillScanPage *>(window->navigator().top());
    ASSERT_NE(page, nullptr);
    shell_test::click(page->findChild<QToolButton *>("backButton"));
    QApplication::processEvents();
    // The editor kept its unsaved, invalid text while the scan page lay over it.
    EXPECT_EQ(field("billIdField")->text(), QStringLiteral("abc"));
}

// Tab reaches a card, which then shows the focus ring; Enter or Space opens it as a click does.
TEST_F(BillIds, ACardOpensFromTheKeyboard)
{
    BillIdEntry e;
    e.id = "e1";
    e.buildingId = "b1";
    e.title = QStringLiteral("برق");
    e.category = QStringLiteral("electricity");
    e.billId = QStringLiteral("001234");
    store->saveBillId(e, true);
    auto *tab = new BillIdsTab(*store, "b1");
    window->navigator().push(tab);
    tab->refreshNow();
    QApplication::processEvents();
    ASSERT_EQ(tab->cards().size(), 1);
    BillIdCard *card = tab->cards()[0];
    // Taken before the card has the focus, as the picture without a ring that the focused ones are
    // compared with.
    const QImage plain = card->grab().toImage();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        card->setFocus(Qt::TabFocusReason);
        // Qt sets this attribute on a window when the focus moves by a key. The focus is moved by
        // code here, so it is set by hand for the ring to be drawn.
        window->setAttribute(Qt::WA_KeyboardFocusChange, true);
        ASSERT_TRUE(card->hasFocus()) << key;
        EXPECT_NE(card->grab().toImage(), plain) << "no ring";
        QTest::keyClick(card, key);
        QApplication::processEvents();
        ASSERT_NE(Overlay::top(), nullptr) << key;
        EXPECT_EQ(field("titleField")->text(), QStringLiteral("برق"));
        Overlay::closeTop();
        QApplication::processEvents();
    }
    EXPECT_NE(card->focusPolicy() & Qt::TabFocus, 0);
}

TEST_F(BillIds, CategoryChipsWrapEightApartEachIconInItsCategorysColour)
{
    for (const int width : {360, 1000}) {
        window->resize(width, 900);
        showBillIdEditor(*store, "b1");
        QApplication::processEvents();
        auto *box = Overlay::top()->findChild<QWidget *>("categoryChips");
        ASSERT_NE(box, nullptr);
        const int lines = shell_test::expectChipsWrap(box, 8);
        // The narrow window must break the chips into at least three lines; for the wide one, one
        // line is enough.
        EXPECT_GE(lines, width == 360 ? 3 : 1) << width;
        // The chosen chip is filled; the others draw their icon in the category's colour.
        for (const CategoryInfo &info : pickerCategories()) {
            auto *chip = box->findChild<ChoiceChip *>(QStringLiteral("category_") + info.key);
            ASSERT_NE(chip, nullptr);
            EXPECT_EQ(chip->isSelected(), info.key == QStringLiteral("water"));
            if (chip->isSelected())
                continue;
            const QColor wanted = categoryStyle(info.key).color;
            const QImage image = chip->grab().toImage();
            // The icon stands at the start: the right, in right to left.
            bool found = false;
            // Looks at 24 columns near the right edge: in a picture 100 wide, x runs from 68 to
            // 91, leaving out the last 8.
            for (int x = image.width() - 32; x < image.width() - 8 && !found; ++x)
                for (int y = 0; y < image.height() && !found; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    // The three channel differences are added, which allows for blended edges: 10
                    // off in each gives 30 and matches, 15 off in each gives 45 and does not.
                    found = std::abs(c.red() - wanted.red()) + std::abs(c.green() - wanted.green()) +
                                std::abs(c.blue() - wanted.blue()) <
                            40;
                }
            EXPECT_TRUE(found) << info.key.toStdString();
        }
        Overlay::closeTop();
        QApplication::processEvents();
    }
}

TEST_F(BillIds, TheNoteTakesOneToThreeLinesAndShowsThemWhole)
{
    window->resize(360, 900);
    showBillIdEditor(*store, "b1");
    QApplication::processEvents();
    QPlainTextEdit *note = field("noteField")->textEdit();
    ASSERT_NE(note, nullptr);
    // Each line in full, descenders too ("کنتور اصلی"), from one line up to three.
    const int line = note->fontMetrics().lineSpacing();
    // The document leaves this margin above and below its text, so it counts twice.
    const int margins = qCeil(2 * note->document()->documentMargin());
    int previous = 0;
    for (const int lines : {1, 2, 3, 5}) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("کنتور اصلی");
        field("noteField")->setText(text.join(QLatin1Char('\n')));
        QApplication::processEvents();
        const int shown = std::min(lines, 3);
        // With lines of 20 and margins of 8, two lines need a height from 48 up to but not
        // including 68, so neither a cut line nor an empty one passes.
        EXPECT_GE(note->viewport()->height(), shown * line + margins) << lines;
        EXPECT_LT(note->viewport()->height(), (shown + 1) * line + margins) << lines;
        // A scroll bar only for text beyond the three lines.
        EXPECT_EQ(note->verticalScrollBar()->isVisible(), lines > 3) << lines;
        // Up to three lines the note has to grow with each step, starting from 0; the five-line
        // text must leave it as high as the three-line one.
        if (lines <= 3)
            EXPECT_GT(note->height(), previous) << lines;
        else
            EXPECT_EQ(note->height(), previous) << lines;
        previous = note->height();
    }
}

TEST_F(BillIds, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    const QString photo = dir.filePath(QStringLiteral("bill.png"));
    ASSERT_TRUE(platform::barcodeImage(platform::BarcodeKind::itf, kBill, 800, 200).save(photo));
    BillIdEntry e;
    e.id = "e1";
    e.buildingId = "b1";
    e.title = QStringLiteral("قبض گاز ساختمان");
    e.category = QStringLiteral("gas");
    e.billId = QStringLiteral("9876543210123");
    e.payId = QStringLiteral("45000123");
    e.note = QStringLiteral("مبلغ قبض: ۴۵۰،۰۰۰ تومان");
    store->saveBillId(e, true);
    QDir().mkpath(out + QStringLiteral("/bills"));
    for (const shell_test::Look &look : shell_test::kLooks) {
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        for (int width : {360, 1000}) {
            window->resize(width, 900);
            window->navigator().push(new BillIdsTab(*store, "b1"));
            QApplication::processEvents();
            ASSERT_TRUE(
                window->grab().save(out + QStringLiteral("/bills/tab-%1-%2.png").arg(look.name).arg(width)));
            showBillIdEditor(*store, "b1");
            // The editor is filled by a scan rather than by hand, so its picture shows the fields
            // as a photo leaves them.
            scanPhoto(photo);
            QTest::qWait(350);
            ASSERT_TRUE(window->grab().save(
                out + QStringLiteral("/bills/editor-%1-%2.png").arg(look.name).arg(width)));
            Overlay::closeTop();
            // Takes the tab away again, so each size starts from the root page.
            window->navigator().popToRoot();
            QTest::qWait(50);
        }
    }
}

} // namespace
