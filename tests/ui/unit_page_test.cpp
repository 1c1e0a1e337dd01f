// The unit page, the ledger entry editor it opens and the fund page: what they
// show for a small building, the actions' links and writes, delete with undo.
#include "app/settings_page.h"
#include "buildings/account_widgets.h"
#include "buildings/fund_page.h"
#include "buildings/ledger_editor.h"
#include "buildings/unit_editor_page.h"
#include "buildings/unit_page.h"
#include "core/accounting.h"
#include "core/accounting_fixture.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/texts.h"
#include "invoices/invoice_detail_page.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/dialogs.h"
#include "kit/floating_button.h"
#include "kit/form_sheet.h"
#include "kit/theme.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "reports/export_pages.h"
#include "reports/message_links.h"
#include "reports/message_texts.h"
#include "shell_test_support.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>
#include <QtMath>
#include <cmath>

using namespace ravelto;
using namespace ravelto::ui;
using namespace ravelto::testing_support;
using shell_test::click;
using shell_test::overlayButton;

namespace {

// Gives each test a store holding building b1 with units u1 and u2, and a window whose navigator
// carries the page under test. Tests write to the store or click the page, let the event loop run,
// then read the page's own accessors and the store. FundPages builds on the same setup.
class UnitPages : public AccountingFixture {
protected:
    // The base fixture goes first because addBuilding, addUnit and saveUnit write to the store it
    // provides. The right-to-left direction is set before the window exists and again on the
    // window, so the pages pushed later are laid out in the direction the expectations assume.
    void SetUp() override
    {
        AccountingFixture::SetUp();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window = shell_test::makeWindow();
        window->setLayoutDirection(Qt::RightToLeft);
        // A plain widget lies at the bottom of the stack, so a test can pop the page it pushed and
        // TearDown can pop to the root whichever pages are still open.
        window->navigator().setRoot(new QWidget);
        addBuilding(QStringLiteral("b1"), 0);
        unit = addUnit(QStringLiteral("u1"), QStringLiteral("4"));
        // The spaces matter: ContactActionsHandOverTheExactLinks expects this number as
        // 09123456789 in the sms and tel links.
        unit.phone = QStringLiteral("0912 345 6789");
        unit.residents = 3;
        // The returned value is kept, so that later tests change and save the unit as it was
        // stored.
        unit = saveUnit(unit);
        addUnit(QStringLiteral("u2"), QStringLiteral("5"));
    }
    // Takes things down in the reverse of the order they were put up: overlays, then snacks, then
    // pages, then the window. The pages were built on the store, so they go before the base
    // fixture ends.
    void TearDown() override
    {
        // closeTop closes one overlay at a time and returns false when none is left. Overlays can
        // be stacked, as the date picker is over the ledger editor, so a single call would not do.
        while (Overlay::closeTop()) {
        }
        if (Messenger::instance())
            Messenger::instance()->closeAll();
        window->navigator().popToRoot();
        QApplication::processEvents();
        window.reset();
        AccountingFixture::TearDown();
    }

    // An unpaid share in Mehr, a partly paid one in Shahrivar, a debit in Mehr.
    void addHistory()
    {
        // The 400 000 is split between u1 and u2, so u1's share is 200 000. Several tests rest on
        // the amounts and dates here; a change to one shifts the balances, the order of the rows
        // and the count of settled items they expect.
        addInvoice(QStringLiteral("i1"), jalaliNoon(1403, 7, 10),
                   {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 400'000,
                             {QStringLiteral("u1"), QStringLiteral("u2")})});
        addInvoice(QStringLiteral("i2"), jalaliNoon(1403, 6, 5),
                   {makeItem(QStringLiteral("a"), QStringLiteral("i2"), 300'000, {QStringLiteral("u1")})});
        // The last argument is left out here, while the calls that pay a share in full pass true.
        // The share of 300 000 therefore stays partly paid, with 200 000 still owing.
        setPaidAmount(QStringLiteral("i2"), QStringLiteral("u1"), 100'000);
        addLedger(QStringLiteral("l1"), QStringLiteral("u1"), LedgerType::debit, 50'000,
                  jalaliNoon(1403, 7, 12));
    }
    // Shows u1's page on top of the stack and gives the event loop a turn, so that the page has
    // been laid out before a test reads its state or clicks it.
    UnitPage *openUnit()
    {
        auto *page = new UnitPage(*store, QStringLiteral("u1"));
        window->navigator().push(page);
        QApplication::processEvents();
        return page;
    }
    // Searches only the topmost overlay, so with a picker open over an editor it would not find
    // the editor's fields. An overlay must be open; an unknown name gives null.
    FormField *field(const char *name) { return Overlay::top()->findChild<FormField *>(name); }
    // Null when there is no messenger or it shows nothing, so tests assert on the result before
    // they read the message.
    const SnackSpec *snack() const
    {
        return Messenger::instance() ? Messenger::instance()->current() : nullptr;
    }
    // Presses the button of the snack itself, so the undo runs the way a user would start it. A
    // snack with an action must be showing; the callers assert snack() beforehand.
    void undoSnack()
    {
        click(Messenger::instance()->currentWidget()->findChild<QPushButton *>("snackAction"));
        QApplication::processEvents();
    }

    std::unique_ptr<MainWindow> window;
    // A local copy of u1. Changing its fields does nothing to the store or the page until it goes
    // through saveUnit.
    Unit unit;
};

// Month headers are rows of the model too and come out with ids such as "month:140307", so one
// list comparison covers both the grouping and the order.
QStringList idsOf(const AccountHistoryModel *model)
{
    QStringList ids;
    for (const AccountRow &row : model->rows())
        ids << row.id;
    return ids;
}

} // namespace

TEST_F(UnitPages, ShowsBalanceHistoryByMonthAndResidents)
{
    addHistory();
    UnitHistoryEntry former;
    former.id = QStringLiteral("h1");
    former.unitId = QStringLiteral("u1");
    former.name = QStringLiteral("مریم");
    former.toDate = jalaliNoon(1402, 12, 1);
    store->addUnitHistoryEntry(former);

    UnitPage *page = openUnit();
    EXPECT_EQ(page->title(), QStringLiteral("واحد ۴ — ساکن u۱")); // digits in Persian
    // 200 000 unpaid, 300 000 of which 100 000 paid (the balance deducts it), a 50 000 debit.
    EXPECT_EQ(page->balance(), -450'000);
    EXPECT_EQ(page->balanceWording()->plainText(), QStringLiteral("بدهکار به ساختمان"));
    EXPECT_EQ(page->balanceAmount()->plainText(), QStringLiteral("۴۵۰،۰۰۰ تومان"));
    EXPECT_FALSE(page->settleButton()->isHidden());
    // Newest first, each month under its header, whose id is the year followed by the two-digit
    // month: Mehr 1403 gives 140307. The debit of the 12th stands above the invoice of the 10th,
    // and Shahrivar follows with i2.
    EXPECT_EQ(idsOf(page->historyModel()),
              (QStringList{QStringLiteral("month:140307"), QStringLiteral("l1"), QStringLiteral("i1"),
                           QStringLiteral("month:140306"), QStringLiteral("i2")}));
    EXPECT_EQ(page->historyModel()->at(0).title, QStringLiteral("مهر ۱۴۰۳"));
    EXPECT_FALSE(page->historyView()->isHidden());
    EXPECT_TRUE(page->emptyHistoryLabel()->parentWidget()->isHidden());
    // The list stands in the column as tall as its rows.
    EXPECT_EQ(page->historyView()->height(), page->historyView()->contentHeight());
    {
        // A divider under every row but the card's last, the row before a month's header
        // included: the line's colour at the row's foot, where the rows themselves show none.
        QApplication::processEvents();
        // The grab is in device pixels while visualRect answers in logical ones, so points are
        // multiplied by the ratio before a pixel is read. At a ratio of 2, logical y 59 is read at
        // 118.
        const QImage shot = page->historyView()->viewport()->grab().toImage();
        const double ratio = shot.devicePixelRatio();
        // Compares the pixel at the middle of the row's bottom edge with the one three pixels
        // higher in the same column. A difference means a line is drawn there, so the check needs
        // no knowledge of the divider's colour.
        auto divided = [&](const char *id) {
            const QRect r =
                page->historyView()->visualRect(page->historyModel()->indexOfId(QString::fromLatin1(id)));
            const QPoint foot(r.center().x(), r.bottom());
            return shot.pixelColor(foot * ratio) != shot.pixelColor(QPoint(foot.x(), foot.y() - 3) * ratio);
        };
        EXPECT_TRUE(divided("l1"));
        EXPECT_TRUE(divided("i1")) << "before the header of شهریور";
        EXPECT_FALSE(divided("i2")) << "the card's last row";
    }
    ASSERT_EQ(page->residentRowsShown().size(), 1);
    EXPECT_EQ(page->residentRowsShown()[0].title, QStringLiteral("مریم"));

    // Attached before the payment, so it watches the signals the model sends while the row
    // changes. In Fatal mode an inconsistent signal aborts the run instead of only being logged.
    QAbstractItemModelTester tester(page->historyModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A payment shows at once: the partly paid share is paid off.
    setPaidAmount(QStringLiteral("i2"), QStringLiteral("u1"), 300'000, true);
    QApplication::processEvents();
    // Paying off i2 removes its remaining 200 000 from the debt of 450 000. What is left is the
    // 200 000 share of i1 and the 50 000 debit.
    EXPECT_EQ(page->balance(), -250'000);
    EXPECT_EQ(page->historyModel()->byId(QStringLiteral("i2"))->badges[0].text,
              QStringLiteral("پرداخت شد ۳۰۰،۰۰۰"));
}

TEST_F(UnitPages, WithoutEventsShowsTheEmptyTextAndASettledBand)
{
    UnitPage *page = openUnit();
    EXPECT_EQ(page->historyModel()->rowCount(), 0);
    EXPECT_TRUE(page->historyView()->isHidden());
    // The parent is checked because isHidden reports a widget's own state only: a label inside a
    // hidden holder would still answer false. The same holds for the settle button below.
    EXPECT_FALSE(page->emptyHistoryLabel()->parentWidget()->isHidden());
    EXPECT_EQ(page->emptyHistoryLabel()->plainText(), kEmptyAccountHistoryText);
    EXPECT_EQ(page->balanceWording()->plainText(), QStringLiteral("تسویه کامل"));
    EXPECT_TRUE(page->settleButton()->parentWidget()->isHidden());
    EXPECT_TRUE(page->residentRowsShown().isEmpty());
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear first, with a straight
// segment for very dark values, and then weighted, green most. Black gives 0 and white gives 1.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour always goes on top of the fraction, so the order of the arguments does not
// matter. The result runs from 1 for equal luminance to 21 for black on white, (1 + 0.05) / (0 +
// 0.05).
double contrast(const QColor &a, const QColor &b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

TEST_F(UnitPages, RoleTagsOnTheBandReadOnTheirOwnLightSurface)
{
    // A tenant who is also the manager gets two tags, in the order checked below.
    unit.isOwner = false;
    unit.isManager = true;
    unit = saveUnit(unit);
    window->resize(360, 800);
    // A debt (red to orange) and a settled account (blue to indigo): the tags read on both.
    for (const bool owing : {true, false}) {
        // The first pass adds a debit so that the account owes, and the second deletes that same
        // entry so that it is settled. The passes therefore depend on running in this order.
        if (owing)
            addLedger(QStringLiteral("l9"), QStringLiteral("u1"), LedgerType::debit, 50'000,
                      jalaliNoon(1403, 7, 12));
        else
            store->deleteLedgerEntry(QStringLiteral("l9"));
        UnitPage *page = openUnit();
        auto *band = page->findChild<GradientBand *>(QStringLiteral("balanceBand"));
        ASSERT_NE(band, nullptr);
        const QList<BandTag *> tags = band->findChildren<BandTag *>();
        ASSERT_EQ(tags.size(), 2);
        EXPECT_EQ(tags[0]->label(), QStringLiteral("مستاجر"));
        EXPECT_EQ(tags[1]->label(), QStringLiteral("مدیر"));
        const QImage picture = band->grab().toImage();
        for (BandTag *tag : tags) {
            // The tag's top padding, between its rounded corners: its surface, not the gradient.
            const QPoint at = tag->mapTo(band, QPoint(tag->width() / 2, 1));
            const QColor surface = picture.pixelColor(at);
            // Confirms that the sampled point lies on a light surface. Without it the contrast
            // below could be measured against the gradient, or against a tag surface that is too
            // dark.
            EXPECT_GT(surface.lightnessF(), 0.85) << tag->label().toStdString() << owing;
            // 4.5:1 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(contrast(tag->color(), surface), 4.5) << tag->label().toStdString() << owing;
        }
        // Each pass opens its own page, so this one is taken off before the next is pushed.
        window->navigator().pop();
        QApplication::processEvents();
    }
}

TEST_F(UnitPages, InfoValuesTakeOneLineWhileTheRowHasRoom)
{
    unit.isOwner = false;
    unit.ownerName = QStringLiteral("احمد کریمی");
    unit.ownerPhone = QStringLiteral("09121112233");
    unit.note = QStringLiteral(
        "کلید انباری پیش مدیر است و کولر آبی پشت بام هر سال پیش از تابستان سرویس می‌شود؛ "
        "لطفاً پیش از هر تعمیر با مالک هماهنگ کنید.");
    unit = saveUnit(unit);
    window->resize(360, 800);
    UnitPage *page = openUnit();
    // Handling one layout request can post another, for instance when a label's new width changes
    // its wrapped height. Several turns let the sizes settle before they are measured.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QLabel *owner = nullptr;
    QLabel *note = nullptr;
    // The value labels share one object name, so the rows are told apart by their text. The
    // owner's label is matched by its beginning because the phone number follows the name in it;
    // the note must match whole.
    for (QLabel *value : page->findChildren<QLabel *>(QStringLiteral("infoValue"))) {
        if (value->text().startsWith(QStringLiteral("احمد کریمی")))
            owner = value;
        if (value->text() == unit.note)
            note = value;
    }
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(note, nullptr);
    // The owner and his phone on one line, whole.
    const QFontMetricsF fm(owner->font());
    // Less than two line spacings high means that the text has not wrapped.
    EXPECT_LT(owner->height(), 2 * fm.lineSpacing());
    // The text's advance is fractional and a widget's width is a whole number, so the advance is
    // rounded down: a text of 181.6 needs at least 181.
    EXPECT_GE(owner->width(), qFloor(fm.horizontalAdvance(owner->text())));
    // A note too long for the row wraps inside the card instead of running past it.
    const QWidget *card = page->findChild<QWidget *>(QStringLiteral("unitHeaderCard"));
    // The label's position is mapped through its parents into the card's coordinates, so that its
    // rectangle can be compared directly with the card's own.
    const QRect inCard(note->mapTo(card, QPoint(0, 0)), note->size());
    EXPECT_TRUE(card->rect().contains(inCard));
    EXPECT_GT(note->height(), 2 * QFontMetricsF(note->font()).lineSpacing());
}

// The contact buttons and the two export buttons each show their label whole, at
// its size or shrunk no further than the legible floor: where a share of the row is
// too narrow for that, the row's buttons stand one under the other.
TEST_F(UnitPages, EveryActionButtonShowsItsLabelWholeAtEveryWidthAndTextSize)
{
    // The page is opened once and kept through all three text sizes and five widths. The test thus
    // also covers an open page following a new theme and rearranging its buttons, not only a page
    // built at that size.
    UnitPage *page = openUnit();
    for (const double scale : {1.0, 1.15, 1.3}) {
        applyThemeToApplication(buildTheme(false, false, scale));
        for (const int width : {360, 400, 480, 640, 1100}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(scale).arg(width).toStdString());
            window->resize(width, 800);
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            for (const char *name :
                 {"callButton", "smsButton", "whatsAppButton", "exportButton", "moveOutButton"}) {
                auto *button = page->findChild<UnitActionButton *>(QString::fromLatin1(name));
                ASSERT_TRUE(button) << name;
                EXPECT_TRUE(button->labelFitsAt(button->width())) << name << " " << button->width();
                // Inside the card, not over a neighbour.
                const QWidget *card = page->findChild<QWidget *>(QStringLiteral("unitHeaderCard"));
                ASSERT_TRUE(card);
                EXPECT_TRUE(card->rect().contains(QRect(button->mapTo(card, QPoint(0, 0)), button->size())))
                    << name;
            }
        }
    }
    // The theme belongs to the whole application, so the plain size is put back for the tests that
    // run after this one.
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

TEST_F(UnitPages, ContactActionsHandOverTheExactLinks)
{
    // Records the links instead of opening them, and takes its place for as long as the scoped
    // object below lives. It is declared first so that it is destroyed after that object.
    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher scoped(launcher);
    UnitPage *page = openUnit();

    // Nothing owed: a bare SMS link without a text.
    click(page->smsButton());
    click(page->callButton());
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0].toEncoded(), QByteArray("sms:09123456789"));
    EXPECT_EQ(launcher.opened[1].toEncoded(), QByteArray("tel:09123456789"));

    // The page is already open when the debts arrive, so the message must be made from the account
    // as it stands at the click, not as it stood when the page was opened.
    addHistory();
    QApplication::processEvents();
    // Forgets the two links from before, so that the indexes below count from the first link with
    // a text.
    launcher.opened.clear();
    click(page->smsButton());
    click(page->whatsAppButton());
    ASSERT_EQ(launcher.opened.size(), 2);
    const QString text = statementSmsText(*store, *store->unit(QStringLiteral("u1")));
    EXPECT_EQ(launcher.opened[0], smsLink(unit.phone, text));
    // The comparison above builds its expected link with smsLink itself, so a mistake in that
    // function would pass it. This line pins the start of the link as plain bytes.
    EXPECT_TRUE(launcher.opened[0].toEncoded().startsWith("sms:09123456789?body="));
    EXPECT_EQ(launcher.opened[1], whatsAppLink(unit.phone, text));

    // A refused link says so.
    launcher.result = false;
    click(page->smsButton());
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message, QStringLiteral("امکان باز کردن اپ پیامک نیست."));

    // The share action and the move-out statement hand the text to the share sheet.
    platform::RecordingShareSheet sheet;
    platform::ScopedShareSheet scopedSheet(sheet);
    click(page->moveOutButton());
    ASSERT_EQ(sheet.requests.size(), 1);
    EXPECT_EQ(sheet.requests[0].text, text);
}

TEST_F(UnitPages, SettlingClearsTheBalanceAndHidesTheButton)
{
    addHistory();
    UnitPage *page = openUnit();
    // The button only asks: nothing is settled until the confirm button in the overlay is pressed.
    click(page->settleButton());
    ASSERT_NE(overlayButton("confirmButton"), nullptr);
    click(overlayButton("confirmButton"));
    QApplication::processEvents();
    ASSERT_NE(snack(), nullptr);
    // The three items are u1's share of i1, the unpaid rest of i2 and the debit l1.
    EXPECT_EQ(snack()->message,
              QStringLiteral("تسویه انجام شد؛ ۳ مورد به‌روزرسانی شد."));
    EXPECT_EQ(page->balance(), 0);
    EXPECT_EQ(page->balanceWording()->plainText(), QStringLiteral("تسویه کامل"));
    EXPECT_TRUE(page->settleButton()->parentWidget()->isHidden());
    // Settled entries stay in the history, in green with their mark.
    const AccountRow *ledger = page->historyModel()->byId(QStringLiteral("l1"));
    ASSERT_NE(ledger, nullptr);
    EXPECT_TRUE(ledger->subtitle.endsWith(QStringLiteral("  •  تسویه شده")));
}

TEST_F(UnitPages, LedgerEditorValidatesSavesEditsAndDeletesWithUndo)
{
    UnitPage *page = openUnit();
    click(page->addLedgerButton());
    ASSERT_NE(Overlay::top(), nullptr);
    auto *sheet = Overlay::top()->findChild<FormSheet *>("ledgerEditor");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->heading()->plainText(), QStringLiteral("ثبت بدهکاری / بستانکاری"));
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("ثبت"));
    // A new entry has nothing to delete, so the sheet comes without the button. The same sheet
    // opened on a saved entry has it, as the last part of this test needs.
    EXPECT_EQ(sheet->deleteButton(), nullptr);

    // Refused amounts keep the sheet open with the message under the field.
    for (const QString &amount : {QString(), QStringLiteral("۰"), QStringLiteral("99999999999999999999")}) {
        // The cases are an empty text, a Persian zero and a twenty-digit number, which is more
        // than a signed 64-bit integer can hold. All three get the same message, and nothing is
        // stored.
        field("amountField")->setText(amount);
        click(sheet->mainButton());
        EXPECT_EQ(field("amountField")->error(), QStringLiteral("مبلغ الزامی است")) << amount.toStdString();
        EXPECT_TRUE(store->ledgerOfUnit(QStringLiteral("u1")).isEmpty());
    }
    // Persian digits with their grouping marks must be read as 120 000, and the spaces around the
    // title must be gone from the saved entry.
    field("amountField")->setText(QStringLiteral("۱۲۰،۰۰۰"));
    field("titleField")->setText(QStringLiteral("  لامپ راهرو  "));
    click(sheet->mainButton());
    QApplication::processEvents();
    EXPECT_EQ(Overlay::openCount(), 0);
    ASSERT_EQ(store->ledgerOfUnit(QStringLiteral("u1")).size(), 1);
    const LedgerEntry saved = store->ledgerOfUnit(QStringLiteral("u1"))[0];
    EXPECT_EQ(saved.amount, 120'000);
    EXPECT_EQ(saved.title, QStringLiteral("لامپ راهرو"));
    // The type choice was not touched, so this is what a new entry starts with.
    EXPECT_EQ(saved.type, LedgerType::debit);
    EXPECT_EQ(page->balance(), -120'000);

    // Editing: a debit turned credit raises the balance by twice the amount; the id stays.
    page->activateHistoryRow(saved.id);
    sheet = Overlay::top()->findChild<FormSheet *>("ledgerEditor");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->heading()->plainText(), QStringLiteral("ویرایش ثبت"));
    EXPECT_EQ(field("amountField")->text(), QStringLiteral("۱۲۰،۰۰۰"));
    // The second button is the credit; the first, debit, is the one the saved entry had.
    click(Overlay::top()->findChild<SegmentedChoice *>("typeChoice")->buttons()[1]);
    click(sheet->mainButton());
    QApplication::processEvents();
    ASSERT_EQ(store->ledgerOfUnit(QStringLiteral("u1")).size(), 1);
    EXPECT_EQ(store->ledgerOfUnit(QStringLiteral("u1"))[0].id, saved.id);
    // An edit writes over the same entry: neither the id nor the time of creation may change.
    EXPECT_EQ(store->ledgerOfUnit(QStringLiteral("u1"))[0].createdAt, saved.createdAt);
    EXPECT_EQ(page->balance(), 120'000);

    // Delete: the sheet closes, the entry is gone at once, undo brings it back.
    page->activateHistoryRow(saved.id);
    sheet = Overlay::top()->findChild<FormSheet *>("ledgerEditor");
    ASSERT_NE(sheet->deleteButton(), nullptr);
    click(sheet->deleteButton());
    QApplication::processEvents();
    EXPECT_EQ(Overlay::openCount(), 0);
    EXPECT_EQ(page->balance(), 0);
    // The month's header goes with its last entry, so the list is empty rather than left with one
    // row. After the undo there are two rows again, the header and the entry.
    EXPECT_EQ(page->historyModel()->rowCount(), 0);
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message, QStringLiteral("ثبت مالی حذف شد."));
    undoSnack();
    EXPECT_EQ(page->balance(), 120'000);
    EXPECT_EQ(page->historyModel()->rowCount(), 2);
}

TEST_F(UnitPages, LedgerEditorKeepsTheDateWhenThePickerIsCancelled)
{
    const qint64 date = jalaliNoon(1403, 1, 20);
    const LedgerEntry entry =
        addLedger(QStringLiteral("l1"), QStringLiteral("u1"), LedgerType::credit, 10, date);
    UnitPage *page = openUnit();
    // Opens the editor directly on a saved entry, without going through a row of the history.
    showLedgerEntryEditor(page, *store, unit, entry);
    auto *dateButton = Overlay::top()->findChild<UnitActionButton *>("dateButton");
    ASSERT_NE(dateButton, nullptr);
    EXPECT_EQ(dateButton->text(), formatJalaliLong(date));
    click(dateButton);
    // The picker lies over the editor. Closing only the top overlay is therefore the cancel, and
    // the editor is still there to be saved.
    ASSERT_EQ(Overlay::openCount(), 2);
    Overlay::closeTop();
    QApplication::processEvents();
    click(Overlay::top()->findChild<FormSheet *>("ledgerEditor")->mainButton());
    QApplication::processEvents();
    // The date lies well in the past, so an editor that fell back to today after the cancel would
    // be caught here.
    EXPECT_EQ(store->ledgerEntry(QStringLiteral("l1"))->date, date);
}

TEST_F(UnitPages, ResidentRowDeletesWithUndoAndThePageClosesWithItsUnit)
{
    UnitHistoryEntry former;
    former.id = QStringLiteral("h1");
    former.unitId = QStringLiteral("u1");
    former.name = QStringLiteral("مریم");
    former.toDate = jalaliNoon(1402, 12, 1);
    store->addUnitHistoryEntry(former);
    UnitPage *page = openUnit();
    ASSERT_EQ(page->residentDeleteButtons().size(), 1);
    click(page->residentDeleteButtons()[0]);
    QApplication::processEvents();
    EXPECT_TRUE(page->residentRowsShown().isEmpty());
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message, QStringLiteral("سابقه «مریم» حذف شد."));
    undoSnack();
    EXPECT_EQ(page->residentRowsShown().size(), 1);

    QSignalSpy gone(page, &Page::gone);
    const int depth = window->navigator().depth();
    store->deleteUnit(QStringLiteral("u1"));
    QApplication::processEvents();
    QApplication::processEvents();
    // The test never pops the page itself. The depth falls by one only if the page leaves on its
    // own once its unit is deleted.
    EXPECT_EQ(window->navigator().depth(), depth - 1);
}

TEST_F(UnitPages, OpensTheInvoiceTheEditorAndTheStatementExport)
{
    addHistory();
    UnitPage *page = openUnit();
    // Runs an action and returns what is then on top of the navigator. A newly opened page is
    // popped again, so each step starts from the unit page; if the action opened nothing, the unit
    // page itself comes back and is left in place.
    auto topAfter = [this, page](const std::function<void()> &action) {
        action();
        QApplication::processEvents();
        QWidget *top = window->navigator().top();
        if (top != page)
            window->navigator().pop();
        QApplication::processEvents();
        return top;
    };
    // Headers open nothing; an invoice row opens the invoice's page.
    EXPECT_EQ(topAfter([&] { page->activateHistoryRow(QStringLiteral("month:140306")); }), page);
    auto *invoice =
        qobject_cast<InvoiceDetailPage *>(topAfter([&] { page->activateHistoryRow(QStringLiteral("i2")); }));
    ASSERT_NE(invoice, nullptr);
    EXPECT_EQ(invoice->invoiceId(), QStringLiteral("i2"));

    // The app bar's edit opens the unit in its editor.
    QToolButton *edit = nullptr;
    // The app bar's actions are told apart by their tooltip, so a change of the shared text kEdit
    // is followed here without an edit.
    for (QToolButton *action : page->appBar()->actions())
        if (action->toolTip() == texts::kEdit)
            edit = action;
    ASSERT_NE(edit, nullptr);
    auto *editor = qobject_cast<UnitEditorPage *>(topAfter([&] { click(edit); }));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isNewUnit());

    // "خروجی عکس صورت‌وضعیت" opens the unit's statement export.
    EXPECT_FALSE(page->exportButton()->isHidden());
    // The cast gives null when some other kind of page was opened, which the assertion below then
    // reports.
    auto *exported = qobject_cast<UnitStatementExportPage *>(topAfter([&] { click(page->exportButton()); }));
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(window->navigator().top(), page);
}

// ---- the fund page ----

class FundPages : public UnitPages {
protected:
    FundPage *openFund()
    {
        auto *page = new FundPage(*store, QStringLiteral("b1"));
        window->navigator().push(page);
        QApplication::processEvents();
        return page;
    }
    // The amounts in the order the page lists its labels, so one comparison checks the values,
    // their signs and their places.
    static QStringList sums(FundPage *page)
    {
        QStringList out;
        for (TextLabel *label : page->sumAmountLabels())
            out << label->plainText();
        return out;
    }
};

TEST_F(FundPages, EmptyFundShowsZerosWithPlusSigns)
{
    FundPage *page = openFund();
    EXPECT_EQ(page->title(), QStringLiteral("صندوق ساختمان b1"));
    EXPECT_EQ(page->balanceLabel()->plainText(), QStringLiteral("۰ تومان"));
    EXPECT_TRUE(page->shortageLabel()->isHidden());
    EXPECT_EQ(page->band()->from(), QColor(0x10, 0xB9, 0x81));
    // Four equal entries. The invisible right-to-left mark in front belongs to the text and must
    // match too; it gives the sign and the digits their direction.
    EXPECT_EQ(sums(page), QStringList(4, QStringLiteral("\u200F+ ۰")));
    EXPECT_FALSE(page->emptyLabel()->parentWidget()->isHidden());
    EXPECT_EQ(page->emptyLabel()->plainText(), kFundEmptyText);
}

TEST_F(FundPages, ExpensesBeyondWhatCameInShowTheShortBand)
{
    // A fund-paid item of 300 000 split in two; u1 paid its half.
    addInvoice(QStringLiteral("i1"), jalaliNoon(1403, 7, 1),
               {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 300'000,
                         {QStringLiteral("u1"), QStringLiteral("u2")})});
    setPaidAmount(QStringLiteral("i1"), QStringLiteral("u1"), 150'000, true);
    FundPage *page = openFund();
    // The fund has received only u1's half, 150 000, but has paid out the whole 300 000, hence the
    // balance of −150 000 below. The minus is the character U+2212, not a hyphen, so a hyphen
    // typed here would not match.
    EXPECT_EQ(sums(page), (QStringList{QStringLiteral("\u200F+ ۱۵۰،۰۰۰"), QStringLiteral("\u200F+ ۰"),
                                       QStringLiteral("\u200F− ۳۰۰،۰۰۰"), QStringLiteral("\u200F+ ۰")}));
    EXPECT_EQ(page->balanceLabel()->plainText(), QStringLiteral("−۱۵۰،۰۰۰ تومان"));
    EXPECT_FALSE(page->shortageLabel()->isHidden());
    EXPECT_EQ(page->band()->from(), QColor(0xF4, 0x3F, 0x5E));
}

TEST_F(FundPages, DepositAndWithdrawalRecordedEditedAndDeletedWithUndo)
{
    FundPage *page = openFund();
    // Attached while the list is still empty, so it follows the two insertions, the deletion and
    // the undo.
    QAbstractItemModelTester tester(page->entryModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    click(page->floatingButton());
    auto *sheet = Overlay::top()->findChild<FormSheet *>("fundEditor");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->heading()->plainText(), QStringLiteral("ثبت واریز / برداشت"));
    EXPECT_EQ(sheet->deleteButton(), nullptr);
    click(sheet->mainButton());
    EXPECT_EQ(field("amountField")->error(), QStringLiteral("مبلغ الزامی است"));
    field("amountField")->setText(QStringLiteral("۵۰۰،۰۰۰"));
    click(sheet->mainButton());
    QApplication::processEvents();

    // The page offers two ways into the same editor: the first entry came through the floating
    // button, this one through the page's own button.
    click(page->addButton());
    sheet = Overlay::top()->findChild<FormSheet *>("fundEditor");
    click(Overlay::top()->findChild<SegmentedChoice *>("typeChoice")->buttons()[1]);
    field("titleField")->setText(QStringLiteral("خرید لامپ"));
    // Latin digits this time, where the deposit was typed in Persian ones; both must be
    // understood.
    field("amountField")->setText(QStringLiteral("200000"));
    click(sheet->mainButton());
    QApplication::processEvents();
    // 500 000 paid in less 200 000 taken out.
    EXPECT_EQ(page->figures().balance, 300'000);
    ASSERT_EQ(page->entryModel()->rowCount(), 2);
    // Both entries were recorded moments apart without choosing a date, so the test asks only
    // whether each title is present, not in which row. The deposit was saved without a title and
    // shows the name of its kind.
    QStringList titles;
    for (const FundEntryRow &row : page->entryModel()->rows())
        titles << row.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("واریز")));
    EXPECT_TRUE(titles.contains(QStringLiteral("خرید لامپ")));

    // Deleting the withdrawal: gone from the list and the balance at once, back with undo.
    QString withdrawal;
    // The editor made the id on saving and the test never saw it, so the withdrawal is found by
    // its type.
    for (const FundEntryRow &row : page->entryModel()->rows())
        if (row.entry.type == FundEntryType::withdraw)
            withdrawal = row.id;
    page->openEntry(withdrawal);
    sheet = Overlay::top()->findChild<FormSheet *>("fundEditor");
    EXPECT_EQ(sheet->heading()->plainText(), QStringLiteral("ویرایش ثبت صندوق"));
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("ذخیره"));
    click(sheet->deleteButton());
    QApplication::processEvents();
    EXPECT_EQ(page->figures().balance, 500'000);
    EXPECT_EQ(page->entryModel()->rowCount(), 1);
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->message, QStringLiteral("ثبت صندوق حذف شد."));
    undoSnack();
    EXPECT_EQ(page->figures().balance, 300'000);
    EXPECT_EQ(page->entryModel()->rowCount(), 2);
}

// ---- pictures ----

TEST_F(UnitPages, Pictures)
{
    // There are no expectations here: the test fills u1 with many kinds of data and saves pictures
    // to be looked at.
    addHistory();
    unit.isOwner = false;
    unit.isManager = true;
    unit.ownerName = QStringLiteral("احمد کریمی");
    unit.ownerPhone = QStringLiteral("09121112233");
    unit.area = 85.5;
    unit.floor = QStringLiteral("2");
    unit.cardNumber = QStringLiteral("6037991234567890");
    unit = saveUnit(unit);
    addInvoice(QStringLiteral("i3"), jalaliNoon(1402, 7, 3),
               {makeItem(QStringLiteral("a"), QStringLiteral("i3"), 600'000,
                         {QStringLiteral("u1"), QStringLiteral("u2")}, QStringLiteral("u1"))});
    addLedger(QStringLiteral("l2"), QStringLiteral("u1"), LedgerType::credit, 75'000, jalaliNoon(1403, 6, 20),
              true);
    UnitHistoryEntry former;
    former.id = QStringLiteral("h1");
    former.unitId = QStringLiteral("u1");
    former.name = QStringLiteral("مریم احمدی");
    former.phone = QStringLiteral("09351234567");
    former.fromDate = jalaliNoon(1400, 1, 1);
    former.toDate = jalaliNoon(1402, 12, 1);
    store->addUnitHistoryEntry(former);
    shell_test::savePagePictures(QStringLiteral("unit"), QStringLiteral("unit-page"),
                                 [this] { return new UnitPage(*store, QStringLiteral("u1")); });
    shell_test::savePagePictures(
        QStringLiteral("unit"), QStringLiteral("unit-page-history"),
        [this] { return new UnitPage(*store, QStringLiteral("u1")); },
        [](QWidget *page) {
            // The cast holds because the factory in this same call makes a UnitPage. Scrolling to
            // the end brings the lower part of the page into the picture.
            auto *p = static_cast<UnitPage *>(page);
            p->scrollArea()->verticalScrollBar()->setValue(p->scrollArea()->verticalScrollBar()->maximum());
        });
    shell_test::savePagePictures(
        QStringLiteral("unit"), QStringLiteral("ledger-editor"),
        [this] { return new UnitPage(*store, QStringLiteral("u1")); },
        [this](QWidget *page) {
            // Opens the editor over the page on l1, the debit addHistory has stored.
            showLedgerEntryEditor(page, *store, unit, *store->ledgerEntry(QStringLiteral("l1")));
        });
    shell_test::savePagePictures(QStringLiteral("unit"), QStringLiteral("unit-page-empty"),
                                 [this] { return new UnitPage(*store, QStringLiteral("u2")); });
}

TEST_F(FundPages, Pictures)
{
    addInvoice(QStringLiteral("i1"), jalaliNoon(1403, 7, 1),
               {makeItem(QStringLiteral("a"), QStringLiteral("i1"), 300'000,
                         {QStringLiteral("u1"), QStringLiteral("u2")})});
    setPaidAmount(QStringLiteral("i1"), QStringLiteral("u1"), 150'000, true);
    // Taken before the entries below are added, while the fund is still 150 000 short. Moving it
    // further down would lose the picture of the shortage.
    shell_test::savePagePictures(QStringLiteral("fund"), QStringLiteral("fund-short"),
                                 [this] { return new FundPage(*store, QStringLiteral("b1")); });
    FundEntry deposit;
    deposit.id = QStringLiteral("f1");
    deposit.buildingId = QStringLiteral("b1");
    deposit.amount = 2'000'000;
    deposit.title = QStringLiteral("موجودی اولیه صندوق");
    deposit.date = jalaliNoon(1403, 5, 1);
    store->saveFundEntry(deposit, true);
    // Copied from the deposit for its building; the id, type, amount, title and date are then
    // replaced. The id must differ, since fund-editor below looks this entry up as f2.
    FundEntry withdrawal = deposit;
    withdrawal.id = QStringLiteral("f2");
    withdrawal.type = FundEntryType::withdraw;
    withdrawal.amount = 350'000;
    withdrawal.title.clear();
    withdrawal.date = jalaliNoon(1403, 7, 3);
    store->saveFundEntry(withdrawal, true);
    shell_test::savePagePictures(QStringLiteral("fund"), QStringLiteral("fund-page"),
                                 [this] { return new FundPage(*store, QStringLiteral("b1")); });
    shell_test::savePagePictures(
        QStringLiteral("fund"), QStringLiteral("fund-editor"),
        [this] { return new FundPage(*store, QStringLiteral("b1")); },
        [this](QWidget *page) {
            showFundEntryEditor(page, *store, QStringLiteral("b1"), *store->fundEntry(QStringLiteral("f2")));
        });
}

namespace {

// The horizontal centre of a field's icon, in its line's coordinates.
double iconCentre(FormField *field)
{
    // Hidden buttons in the field are skipped and the first visible one counts. With none the
    // result is -1, which lies left of any middle, so a missing icon fails the check for the right
    // side.
    for (auto *button : field->lineEdit()->findChildren<QToolButton *>()) {
        if (button->isVisible())
            return button->geometry().center().x();
    }
    return -1;
}

} // namespace

TEST_F(FundPages, TheLedgerAndFundAmountsKeepTheirIconOnTheStartSideAsTheirOtherFields)
{
    // As in the building editor, the cost item sheet and the partial payment: an amount's icon
    // stands at its start (the right in right to left), the grouped digits aligned there too.
    const auto check = [this] {
        // A failed assertion here returns from the lambda only, not from the test. That return is
        // also why the lambda must not give back a value.
        ASSERT_NE(Overlay::top(), nullptr);
        QApplication::processEvents();
        FormField *amount = field("amountField");
        FormField *title = field("titleField");
        ASSERT_TRUE(amount && title);
        const double middle = amount->lineEdit()->width() / 2.0;
        // Both comparisons are needed: this one says that the two icons are on the same side, the
        // next that the side is the right one.
        EXPECT_EQ(iconCentre(amount) > middle, iconCentre(title) > middle);
        EXPECT_GT(iconCentre(amount), middle);
        amount->setText(QStringLiteral("۱۲۰،۰۰۰"));
        EXPECT_EQ(amount->lineEdit()->text(), QStringLiteral("۱۲۰،۰۰۰"));
        // alignment() is logical: AlignLeft in a right-to-left field is drawn on the right.
        // visualAlignment turns it into the side actually used, so the check holds whether the
        // field was given a start or an explicit right alignment.
        EXPECT_TRUE(
            QStyle::visualAlignment(amount->lineEdit()->layoutDirection(), amount->lineEdit()->alignment()) &
            Qt::AlignRight);
        Overlay::closeTop();
        QApplication::processEvents();
    };
    UnitPage *unitPage = openUnit();
    click(unitPage->addLedgerButton());
    check();
    window->navigator().pop();
    QApplication::processEvents();
    FundPage *fund = openFund();
    click(fund->floatingButton());
    check();
}

TEST_F(UnitPages, TheActionButtonsShowTheirRingOnlyFromTheKeyboard)
{
    // Without a debt the settle button's holder is hidden, so the button could not be tried with
    // the keyboard or the mouse.
    addHistory();
    UnitPage *page = openUnit();
    for (const char *name : {"exportButton", "moveOutButton", "settleButton"}) {
        auto *button = page->findChild<UnitActionButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        shell_test::expectRingOnlyFromTheKeyboard(button);
    }
}
