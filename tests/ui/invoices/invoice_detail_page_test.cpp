// The invoice detail page, its payment rows, the partial-payment dialog and
// the quick payment page.
#include "core/format.h"
#include "core/labels.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/invoice_links.h"
#include "invoices/invoice_paint.h"
#include "invoices/quick_payment_page.h"
#include "kit/bottom_bar.h"
#include "kit/components.h"
#include "kit/form_sheet.h"
#include "kit/page.h"
#include "kit/painters.h"
#include "ui/invoices/invoice_screens_fixture.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <QToolButton>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class DetailPage : public InvoiceScreens {
protected:
    InvoiceDetailPage *open(const QString &id, bool embedded = false, std::function<void()> onClose = {})
    {
        auto *page = new InvoiceDetailPage(*store, id, embedded, std::move(onClose));
        window->navigator().push(page);
        settle();
        return page;
    }
    // An invoice of two items over u1 and u3, with a payer unit u5 on the second.
    void twoItems()
    {
        InvoiceItem water = makeItem("water", 600, SplitMethod::perUnit, {"u1", "u3"});
        water.title = QStringLiteral("قبض آب");
        water.category = QStringLiteral("water");
        InvoiceItem fix = makeItem("fix", 400, SplitMethod::perUnit, {"u1", "u3"});
        fix.title = QStringLiteral("تعمیر در");
        fix.payerUnitId = QStringLiteral("u5");
        fix.responsible = ItemResponsible::owner;
        Invoice inv = addInvoice("i", jalali(1403, 7, 1), {water, fix});
        inv.note = QStringLiteral("یادداشت فاکتور");
        saveInvoice(*store, inv, itemsOfInvoice(*store, "i"), false);
    }
};

} // namespace

TEST_F(DetailPage, ShowsFiguresItemsCreditorsAndRows)
{
    twoItems();
    toggleUnitPaid(*store, "i", "u1");
    InvoiceDetailPage *page = open("i");
    ASSERT_TRUE(page->figures());
    EXPECT_EQ(page->figures()->paidLine(), "پرداخت ۱ از ۲ واحد");
    EXPECT_EQ(page->shares()->rows().size(), 2);
    // Unit numbers shown in Persian digits, as in the editor's preview.
    for (const UnitShareFigures &row : page->shares()->rows())
        EXPECT_FALSE(row.label.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            << row.label.toStdString();
    EXPECT_EQ(page->items()->subtitleOf(1),
              QStringLiteral("مساوی بین واحدها  •  به عهده مالک  •  پرداخت توسط واحد ۶ — ساکن u۵"));
    page->items()->toggle(0);
    EXPECT_EQ(page->items()->shareLinesOf(0), (QStringList{QStringLiteral("واحد ۱ — ساکن u۱\t۳۰۰ تومان"),
                                                           QStringLiteral("واحد ۴ — ساکن u۳\t۳۰۰ تومان")}));
    // Unit numbers on screen are Persian digits, as on the unit page and in the editor's preview.
    EXPECT_EQ(page->figures()->units[0].label, QStringLiteral("واحد ۱ — ساکن u۱"));
    // u5 paid the repair without a share of it: listed as creditor, no share row.
    EXPECT_FALSE(page->creditorsSection()->isHidden());
    EXPECT_EQ(page->figures()->creditors.size(), 1);
    EXPECT_EQ(page->figures()->creditors[0].credit, 400);
    EXPECT_FALSE(page->noteSection()->isHidden());
    EXPECT_EQ(page->noteText()->plainText(), QStringLiteral("یادداشت فاکتور"));
    EXPECT_FALSE(page->photoHint()->isHidden());
    EXPECT_EQ(page->bottomButton()->objectName(), "waitingButton");
    page->bottomAction();
    EXPECT_EQ(snack(), "برای تسویه، همه واحدها باید پرداخت کرده باشند.");
    EXPECT_EQ(UnitShareList::statusText(page->shares()->rows()[1]), QString());
}

TEST_F(DetailPage, TapsMarkPaidThenSettleAndReopen)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 600, SplitMethod::perUnit, {"u1", "u3"})});
    InvoiceDetailPage *page = open("i");
    UnitShareList *rows = page->shares();
    clickAt(rows, rows->rowRect(0).center());
    EXPECT_TRUE(isUnitPaid(*store, "i", rows->rows()[0].unit.id));
    clickAt(rows, rows->tickRect(1).center());
    settle();
    EXPECT_EQ(page->figures()->paidLine(), "پرداخت ۲ از ۲ واحد");
    EXPECT_EQ(page->figures()->statusLabel, "آماده تسویه");
    ASSERT_EQ(page->bottomButton()->objectName(), "settleButton");
    shell_test::click(page->bottomButton());
    settle();
    EXPECT_EQ(store->invoice("i")->status, InvoiceStatus::settled);
    EXPECT_EQ(page->bottomButton()->objectName(), "reopenButton");
    // Unticking a unit of a settled invoice reopens it.
    clickAt(rows, rows->rowRect(0).center());
    settle();
    EXPECT_EQ(store->invoice("i")->status, InvoiceStatus::open);
    EXPECT_EQ(page->bottomButton()->objectName(), "waitingButton");
}

TEST_F(DetailPage, PartialPaymentDialogChecksAndRecords)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 600, SplitMethod::perUnit, {"u1", "u3"})});
    InvoiceDetailPage *page = open("i");
    UnitShareList *rows = page->shares();
    clickAt(rows, rows->partialRect(0).center());
    auto *field = overlayChild<FormField>("amountField");
    ASSERT_TRUE(field);
    auto *submit = overlayChild<QPushButton>("submitButton");
    shell_test::click(submit);
    EXPECT_EQ(field->error(), "مبلغ الزامی است");
    field->setText(QStringLiteral("۴۰۰"));
    shell_test::click(submit);
    EXPECT_EQ(field->error(), "بیشتر از مانده است");
    field->setText(QStringLiteral("100"));
    shell_test::click(submit);
    settle();
    const QString u = rows->rows()[0].unit.id;
    EXPECT_EQ(unitPaidAmount(*store, "i", u), 100);
    EXPECT_EQ(snack(), QStringLiteral("پرداخت ۱۰۰ تومان ثبت شد."));
    EXPECT_EQ(UnitShareList::statusText(rows->rows()[0]),
              QStringLiteral("پرداخت ناقص: ۱۰۰ از ۳۰۰ — مانده ۲۰۰ تومان"));
    // Again: the quick chips are half and the whole rest; the history lists the installment.
    clickAt(rows, rows->partialRect(0).center());
    const QList<QPushButton *> chips = Overlay::top()->findChildren<QPushButton *>("quickAmount");
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0]->text(), "۱۰۰");
    EXPECT_EQ(chips[1]->text(), "کل مانده");
    EXPECT_EQ(Overlay::top()->findChildren<TextLabel *>("historyLine").size(), 1);
    shell_test::click(chips[1]);
    shell_test::click(overlayChild<QPushButton>("submitButton"));
    settle();
    EXPECT_TRUE(isUnitPaid(*store, "i", u));
    EXPECT_EQ(snack(), "پرداخت کامل شد.");
    // A paid unit's partial button opens nothing.
    clickAt(rows, rows->partialRect(0).center());
    EXPECT_EQ(Overlay::openCount(), 0);
}

TEST_F(DetailPage, ActivationAsksOnlyToDeactivate)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 600, SplitMethod::perUnit, {"u1"})});
    InvoiceDetailPage *page = open("i");
    page->toggleActive();
    ASSERT_EQ(Overlay::openCount(), 1);
    Overlay::closeTop(); // dismissed: nothing changes
    settle();
    EXPECT_TRUE(store->invoice("i")->active);
    page->toggleActive();
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    EXPECT_FALSE(store->invoice("i")->active);
    EXPECT_EQ(snack(), "فاکتور غیرفعال شد و از حساب واحدها کنار رفت.");
    EXPECT_EQ(page->figures()->statusLabel, "غیرفعال");
    page->toggleActive();
    settle();
    EXPECT_TRUE(store->invoice("i")->active);
    EXPECT_EQ(Overlay::openCount(), 0);
    EXPECT_EQ(
        snack(),
        "فاکتور فعال شد و دوباره در بدهی واحدها حساب می‌شود.");
}

TEST_F(DetailPage, EditShortcutOnlyOnFullPageAndClosingWhenHidden)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 600, SplitMethod::perUnit, {"u1"})});
    // The editors the shortcut opened, as "building/invoice".
    const auto opened = [this] {
        QStringList out;
        for (int i = 0; i < window->navigator().count(); ++i)
            if (auto *editor = qobject_cast<InvoiceEditorPage *>(window->navigator().widget(i)))
                out << editor->state().buildingId() + QLatin1Char('/') + editor->state().invoiceId();
        return out;
    };
    InvoiceDetailPage *page = open("i");
    page->setFocus();
    QTest::keyClick(page, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(opened(), QStringList{"b1/i"});

    int closed = 0;
    auto *embedded = new InvoiceDetailPage(*store, "i", true, [&] { ++closed; });
    embedded->resize(500, 700);
    embedded->show();
    settle();
    embedded->setFocus();
    QTest::keyClick(embedded, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(opened().size(), 1);

    // Hidden behind an undo: the embedded page asks to close, the full page leaves.
    QPointer<InvoiceDetailPage> full(page);
    store->markPendingDelete("i");
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(full);
    delete embedded;
}

TEST_F(DetailPage, AnEmbeddedPageClosesFromTheStartSideWhereTheBackArrowStands)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 600, SplitMethod::perUnit, {"u1"})});
    int closed = 0;
    auto *embedded = new InvoiceDetailPage(*store, "i", true, [&] { ++closed; });
    embedded->setLayoutDirection(Qt::RightToLeft);
    embedded->resize(500, 700);
    embedded->show();
    settle();
    PageAppBar *bar = embedded->appBar();
    QToolButton *close = bar->leadingAction();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("بستن"));
    EXPECT_FALSE(bar->backButton()->isVisible());
    // Right to left, the start is the right: the close button there, edit and delete at the left.
    const int closeLeft = close->mapTo(bar, QPoint(0, 0)).x();
    EXPECT_GT(closeLeft, bar->width() / 2);
    ASSERT_EQ(bar->actions().size(), 2);
    for (QToolButton *action : bar->actions()) {
        EXPECT_NE(action->toolTip(), QStringLiteral("بستن"));
        EXPECT_LT(action->mapTo(bar, QPoint(0, 0)).x(), bar->width() / 2);
    }
    shell_test::click(close);
    EXPECT_EQ(closed, 1);
    delete embedded;

    // A full page goes back as before and has no close button.
    InvoiceDetailPage *page = open("i");
    EXPECT_EQ(page->appBar()->leadingAction(), nullptr);
    EXPECT_TRUE(page->appBar()->backButton()->isVisible());
}

TEST_F(DetailPage, QuickPaymentPageTicksAndCounts)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 900, SplitMethod::perUnit, {"u1", "u3", "u5"})});
    addPartialPayment(*store, "i", "u5", 100);
    auto *page = new QuickPaymentPage(*store, "i");
    window->navigator().push(page);
    settle();
    QAbstractItemModelTester tester(page->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(page->model()->rowCount(), 3);
    EXPECT_EQ(page->countLine()->plainText(),
              QStringLiteral("۰ از ۳ واحد پرداخت کرده‌اند"));
    EXPECT_EQ(page->sumLine()->plainText(), QStringLiteral("۱۰۰ / ۹۰۰"));
    const QRect first = page->list()->visualRect(page->model()->index(0));
    clickAt(page->list()->viewport(), first.center());
    settle();
    EXPECT_TRUE(isUnitPaid(*store, "i", "u1"));
    EXPECT_EQ(page->countLine()->plainText(),
              QStringLiteral("۱ از ۳ واحد پرداخت کرده‌اند"));
    EXPECT_EQ(page->sumLine()->plainText(), QStringLiteral("۴۰۰ / ۹۰۰"));
    // The partial button of the paid row does nothing; of another row it opens the dialog.
    const bool rtl = page->list()->layoutDirection() == Qt::RightToLeft;
    clickAt(page->list()->viewport(), QuickPaymentDelegate::partialRect(first, rtl).center());
    EXPECT_EQ(Overlay::openCount(), 0);
    const QRect second = page->list()->visualRect(page->model()->index(1));
    clickAt(page->list()->viewport(), QuickPaymentDelegate::partialRect(second, rtl).center());
    EXPECT_EQ(Overlay::openCount(), 1);
}

// From the keyboard alone: Tab brings the focus to the first unit, Down to the next,
// Enter ticks the current one (once: a click still ticks once too), Tab reaches an
// unpaid row's partial button and Enter opens its dialog; a paid row has no button.
TEST_F(DetailPage, QuickPaymentPageTicksFromTheKeyboard)
{
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 900, SplitMethod::perUnit, {"u1", "u3", "u5"})});
    auto *page = new QuickPaymentPage(*store, "i");
    window->navigator().push(page);
    settle();
    RecordListView *list = page->list();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    ASSERT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_FALSE(isUnitPaid(*store, "i", "u1"));
    EXPECT_TRUE(isUnitPaid(*store, "i", "u3"));
    EXPECT_EQ(list->currentIndex().row(), 1) << "the ticked row stays current";
    EXPECT_TRUE(list->rowButtons(list->currentIndex()).isEmpty()) << "a paid row has no partial button";
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_FALSE(isUnitPaid(*store, "i", "u3")) << "Enter again unticks";

    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->focusedRowButton(), QStringLiteral("partial"));
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    ASSERT_EQ(Overlay::openCount(), 1);
    EXPECT_FALSE(isUnitPaid(*store, "i", "u3"));
    Overlay::closeTop();
    settle();

    const QRect first = list->visualRect(page->model()->index(0));
    clickAt(list->viewport(), first.center());
    settle();
    EXPECT_TRUE(isUnitPaid(*store, "i", "u1")) << "a click ticks once, not twice";
}

// The shares and the cost items answer the keyboard as the quick payment's list does:
// Tab reaches them, Up and Down move the row, Enter or Space ticks a share (or opens an
// item), and Tab walks a share's partial-payment and SMS buttons before it leaves.
TEST_F(DetailPage, TheSharesAndTheItemsAnswerTheKeyboard)
{
    twoItems();
    InvoiceDetailPage *page = open("i");
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    UnitShareList *rows = page->shares();
    ASSERT_EQ(rows->rows().size(), 2);
    const QString first = rows->rows()[0].unit.id;
    const QString second = rows->rows()[1].unit.id;
    rows->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(rows->hasFocus());
    EXPECT_EQ(rows->currentRow(), 0);
    EXPECT_TRUE(showsFocusRing(rows));
    QTest::keyClick(rows, Qt::Key_Down);
    EXPECT_EQ(rows->currentRow(), 1);
    QTest::keyClick(rows, Qt::Key_Space);
    settle();
    EXPECT_FALSE(isUnitPaid(*store, "i", first));
    EXPECT_TRUE(isUnitPaid(*store, "i", second));
    QTest::keyClick(rows, Qt::Key_Return);
    settle();
    EXPECT_FALSE(isUnitPaid(*store, "i", second)) << "Enter again unticks";

    // The row's buttons, then out of the list.
    QTest::keyClick(rows, Qt::Key_Tab);
    EXPECT_EQ(rows->currentPart(), UnitShareList::Part::partial);
    QTest::keyClick(rows, Qt::Key_Tab);
    EXPECT_EQ(rows->currentPart(), UnitShareList::Part::sms);
    QTest::keyClick(rows, Qt::Key_Right); // toward the row's start in right to left
    EXPECT_EQ(rows->currentPart(), UnitShareList::Part::partial);
    QTest::keyClick(rows, Qt::Key_Return);
    auto *field = overlayChild<FormField>("amountField");
    ASSERT_TRUE(field) << "Enter on the partial button opens its dialog";
    QTest::keyClicks(field->lineEdit(), QStringLiteral("100"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(Overlay::openCount(), 0);
    EXPECT_EQ(unitPaidAmount(*store, "i", second), 100);
    rows->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows, Qt::Key_Tab);
    QTest::keyClick(rows, Qt::Key_Tab);
    QTest::keyClick(rows, Qt::Key_Tab);
    EXPECT_FALSE(rows->hasFocus()) << "Tab leaves after the row's last button";
    rows->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(rows->currentRow(), 1);
    EXPECT_EQ(rows->currentPart(), UnitShareList::Part::sms) << "Shift+Tab comes to the last button";

    // An item opens to its shares: its row grows.
    CostItemList *items = page->items();
    const int closed[] = {items->rowRect(0).height(), items->rowRect(1).height()};
    items->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(items->hasFocus());
    EXPECT_EQ(items->currentRow(), 0);
    QTest::keyClick(items, Qt::Key_Return);
    EXPECT_GT(items->rowRect(0).height(), closed[0]);
    QTest::keyClick(items, Qt::Key_Down);
    QTest::keyClick(items, Qt::Key_Space);
    EXPECT_GT(items->rowRect(1).height(), closed[1]);
    QTest::keyClick(items, Qt::Key_Up);
    QTest::keyClick(items, Qt::Key_Return);
    EXPECT_EQ(items->rowRect(0).height(), closed[0]);
}

// The copy's snackbar, or a payment's, stands above the bottom bar, so the next click on
// its button reaches the button, at a phone's width and a desktop's.
TEST_F(DetailPage, ASnackbarStandsAboveTheBottomBar)
{
    twoItems();
    for (const QSize size : {QSize(360, 640), QSize(1100, 720)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        InvoiceDetailPage *page = open("i");
        QWidget *bar = page->findChild<QWidget *>(QStringLiteral("invoiceBottomBar"));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        showSnack(QStringLiteral("کپی فاکتور ساخته شد؛ مبالغ را بازبینی کنید."));
        settle();
        QWidget *snackbar = window->messenger().currentWidget();
        ASSERT_NE(snackbar, nullptr);
        const QRect at(snackbar->mapTo(window.get(), QPoint(0, 0)), snackbar->size());
        const QRect barAt(bar->mapTo(window.get(), QPoint(0, 0)), bar->size());
        EXPECT_FALSE(at.intersects(barAt));
        window->messenger().hideCurrent();
        window->navigator().remove(page);
        settle();
    }
}

TEST_F(DetailPage, Pictures)
{
    twoItems();
    toggleUnitPaid(*store, "i", "u1");
    addPartialPayment(*store, "i", "u3", 120);
    for (const double scale : {1.0, 1.3})
        shell_test::savePagePictures(
            QStringLiteral("invoices"), QStringLiteral("invoice-detail"),
            [this] {
                auto *page = new InvoiceDetailPage(*store, "i");
                page->items()->toggle(0);
                return page;
            },
            {}, scale);
    shell_test::savePagePictures(QStringLiteral("invoices"), QStringLiteral("quick-payment"),
                                 [this] { return new QuickPaymentPage(*store, "i"); });
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("partial-payment"),
        [this] { return new InvoiceDetailPage(*store, "i"); },
        [this](QWidget *page) {
            auto *p = static_cast<InvoiceDetailPage *>(page);
            p->refreshNow();
            QTest::mouseClick(p->shares(), Qt::LeftButton, {}, p->shares()->partialRect(1).center());
        });
}

TEST(QuickPaymentRow, LabelTakesTheRoomBetweenAvatarAndButtonsInBothDirections)
{
    const Theme &t = currentTheme();
    const QRectF content(t.scaled(24), t.scaled(12), 832, 40);
    const QRect row =
        content.adjusted(-t.scaled(12), -t.scaled(12), t.scaled(12), t.scaled(12) + t.scaled(6)).toRect();
    for (const bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        const QRectF text = QuickPaymentDelegate::textRect(content, rtl);
        EXPECT_FALSE(text.intersects(QuickPaymentDelegate::partialRect(row, rtl)));
        EXPECT_FALSE(text.intersects(QuickPaymentDelegate::switchRect(row, rtl)));
        EXPECT_TRUE(content.contains(text));
        // The avatar stands at the start, the buttons at the end: the label has the rest.
        EXPECT_GT(text.width(), content.width() * 0.7);
        EXPECT_EQ(rtl ? text.right() < content.right() - 2 * t.scaled(19)
                      : text.left() > content.left() + 2 * t.scaled(19),
                  true);
    }
}

TEST_F(DetailPage, ALongUnitNameWrapsOntoASecondLineAndItsRowGrows)
{
    Unit u1 = *store->unit("u1");
    u1.name =
        QStringLiteral("محمدحسین عبدالرحیم‌زاده اصفهانی و خانواده");
    store->saveUnit(u1, false);
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 900, SplitMethod::perUnit, {"u1", "u3", "u5"})});
    struct Case {
        int width;
        bool twoLines;
    };
    for (const Case c : {Case{360, true}, Case{1100, false}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 760);
        InvoiceDetailPage *page = open("i");
        UnitShareList *rows = page->shares();
        ASSERT_EQ(rows->rows().size(), 3);
        EXPECT_EQ(UnitShareList::labelTakesTwoLines(rows->rows()[0], rows->width()), c.twoLines);
        EXPECT_FALSE(UnitShareList::labelTakesTwoLines(rows->rows()[1], rows->width()));
        EXPECT_EQ(rows->rowRect(0).height() > rows->rowRect(1).height(), c.twoLines);
        EXPECT_GE(rows->height(), rows->rowRect(2).bottom());
        // Rows follow each other without a gap or an overlap, and a tap lands on its own row.
        for (int i = 0; i + 1 < 3; ++i)
            EXPECT_EQ(rows->rowRect(i).bottom() + 1, rows->rowRect(i + 1).top());
        clickAt(rows, rows->tickRect(2).center());
        settle();
        EXPECT_TRUE(isUnitPaid(*store, "i", rows->rows()[2].unit.id));
        EXPECT_FALSE(isUnitPaid(*store, "i", rows->rows()[1].unit.id));
        toggleUnitPaid(*store, "i", rows->rows()[2].unit.id);
        window->navigator().pop();
        settle();
    }
}

TEST_F(DetailPage, ACostItemsSubtitleWrapsRatherThanLosingThePayer)
{
    twoItems();
    struct Case {
        int width;
        int lines; // of the repair's subtitle: method, owner, payer (three at most)
    };
    // At 360 the amounts rise to the titles' line and the subtitles wrap in the width under them,
    // so the payer reads whole in two lines (beside the amount it took three and still lost its end).
    const QFont font = currentTheme().font(11.5);
    for (const Case c : {Case{360, 2}, Case{1100, 1}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 760);
        InvoiceDetailPage *page = open("i");
        CostItemList *items = page->items();
        EXPECT_EQ(items->amountsOnTitleLine(), c.width == 360);
        EXPECT_EQ(items->subtitleLines(0), 1); // "مساوی بین واحدها" alone
        EXPECT_EQ(items->subtitleLines(1), c.lines);
        EXPECT_LE(textWidth(items->subtitleOf(0), font), items->subtitleRoom(0));
        // Whole: the subtitle's width is within its lines (each line breaks at a word, so with room to
        // spare).
        EXPECT_LT(textWidth(items->subtitleOf(1), font), c.lines * items->subtitleRoom(1));
        EXPECT_EQ(items->rowRect(1).height() > items->rowRect(0).height(), c.lines > 1);
        EXPECT_EQ(items->rowRect(0).bottom() + 1, items->rowRect(1).top());
        EXPECT_GE(items->height(), items->rowRect(1).bottom());
        // A tap on the taller head still opens its shares.
        clickAt(items, items->rowRect(1).center());
        EXPECT_TRUE(items->isExpanded(itemsOfInvoice(*store, "i")[1].id));
        window->navigator().pop();
        settle();
    }
    // The open page made narrow and wide again measures the subtitle again.
    window->resize(1100, 760);
    CostItemList *items = open("i")->items();
    for (const Case c : {Case{360, 2}, Case{1100, 1}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 760);
        settle();
        EXPECT_EQ(items->subtitleLines(1), c.lines);
        EXPECT_EQ(items->rowRect(1).height() > items->rowRect(0).height(), c.lines > 1);
    }
}

namespace {

// How many lines a text needs at that width, as the rows break it (up to four).
int linesNeeded(const QString &text, const QFont &font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && lines < 4; line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

TEST_F(DetailPage, AtANarrowWidthTheSharesStackSoNamesKeepOneLineAndAPartialStatusIsWhole)
{
    // Names and amounts as a manager has them: at 360 a name does not fit beside a share of millions.
    const QStringList names{QStringLiteral("رضا محمدی"), QStringLiteral("زهرا نوری"),
                            QStringLiteral("کامران شریفی")};
    const QStringList ids{"u1", "u3", "u5"};
    for (int i = 0; i < 3; ++i) {
        Unit u = *store->unit(ids[i]);
        u.name = names[i];
        store->saveUnit(u, false);
    }
    addInvoice("i", jalali(1403, 7, 1), {makeItem("a", 10'861'569, SplitMethod::perUnit, ids)});
    addPartialPayment(*store, "i", "u1", 1'000'000);
    toggleUnitPaid(*store, "i", "u3");
    struct Case {
        int width;
        bool stacked;
    };
    for (const Case c : {Case{360, true}, Case{1100, false}}) {
        SCOPED_TRACE(c.width);
        window->resize(c.width, 760);
        InvoiceDetailPage *page = open("i");
        UnitShareList *rows = page->shares();
        ASSERT_EQ(rows->rows().size(), 3);
        const bool rtl = rows->layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const UnitShareFigures &row = rows->rows()[i];
            const UnitShareList::RowLayout &l = rows->rowLayout(i);
            EXPECT_EQ(l.stacked, c.stacked);
            EXPECT_EQ(l.labelLines, 1);
            EXPECT_EQ(linesNeeded(row.label, currentTheme().font(13.5, 600), l.label.width()), 1);
            // The status is whole in the lines it is given, and no part covers another.
            const QString status = UnitShareList::statusText(row);
            if (!status.isEmpty()) {
                const QFont font = currentTheme().font(11, row.partial ? 600 : 400);
                EXPECT_EQ(linesNeeded(status, font, l.status.width()), l.statusLines) << status.toStdString();
                EXPECT_LE(l.statusLines, 2);
                for (const QRectF &other : {l.label, l.money, l.partial, l.sms, l.avatar, l.tick})
                    EXPECT_FALSE(l.status.intersects(other));
            }
            for (const QRectF &other : {l.money, l.partial, l.sms, l.avatar, l.tick})
                EXPECT_FALSE(l.label.intersects(other));
            const QRectF row0(0, 0, rows->width(), l.height);
            for (const QRectF &part : {l.tick, l.avatar, l.label, l.money, l.partial, l.sms})
                EXPECT_TRUE(row0.contains(part));
            EXPECT_TRUE(l.status.isEmpty() || row0.contains(l.status));
            // The label starts beside the avatar on the start side.
            EXPECT_EQ(rtl ? l.label.right() < l.avatar.left() : l.label.left() > l.avatar.right(), true);
            if (c.stacked) {
                // The share under the label's start, the buttons after it at the end of that line.
                EXPECT_NEAR(rtl ? l.money.right() : l.money.left(), rtl ? l.label.right() : l.label.left(),
                            1);
                EXPECT_EQ(rtl ? l.sms.right() < l.money.left() : l.sms.left() > l.money.right(), true);
                EXPECT_FALSE(l.money.intersects(l.partial));
            } else {
                // The share at the end of the label's line, above the buttons.
                EXPECT_LT(qAbs(l.money.center().y() - l.label.center().y()), 1);
                EXPECT_LT(l.money.center().y(), l.partial.top());
            }
        }
        // The partial row's status at 360 needs its two lines; the row is taller than the one of a paid
        // unit's date.
        if (c.stacked)
            EXPECT_EQ(rows->rowLayout(0).statusLines, 2);
        EXPECT_GE(rows->height(), rows->rowRect(2).bottom());
        // A click on the buttons still reaches them.
        clickAt(rows, rows->tickRect(2).center());
        settle();
        EXPECT_TRUE(isUnitPaid(*store, "i", "u5"));
        toggleUnitPaid(*store, "i", "u5");
        clickAt(rows, rows->partialRect(0).center());
        EXPECT_EQ(Overlay::openCount(), 1);
        Overlay::closeTop();
        settle();
        window->navigator().pop();
        settle();
    }
}

TEST_F(DetailPage, AtANarrowWidthACreditorsBadgeGoesUnderItsTextsInsteadOfCuttingThem)
{
    Unit u5 = *store->unit("u5");
    u5.name = QStringLiteral("کامران شریفی‌نژاد");
    store->saveUnit(u5, false);
    twoItems();
    const QFont title = currentTheme().font(13.5, 600);
    const QFont card = currentTheme().font(11.5);
    for (const auto &[width, stacked] : {std::pair{360, true}, std::pair{1100, false}}) {
        SCOPED_TRACE(width);
        window->resize(width, 760);
        InvoiceDetailPage *page = open("i");
        auto *list = page->findChild<CreditorList *>(QStringLiteral("creditors"));
        ASSERT_TRUE(list);
        ASSERT_EQ(page->figures()->creditors.size(), 1);
        EXPECT_EQ(list->isStacked(), stacked);
        const double badge =
            stacked ? 0 : statusBadgeSize(QStringLiteral("بستانکار ") + formatAmount(400)).width();
        const double room = CreditorList::textRoom(list->width(), badge);
        EXPECT_LE(textWidth(toPersianDigits(unitLabel(page->figures()->creditors[0].unit)), title), room);
        EXPECT_LE(textWidth(QStringLiteral("شماره کارت ثبت نشده"), card), room);
        EXPECT_GE(list->height(), list->sizeHint().height());
        window->navigator().pop();
        settle();
    }
}

TEST_F(DetailPage, TheActionChipsShowTheirRingOnlyFromTheKeyboard)
{
    twoItems();
    InvoiceDetailPage *page = open("i");
    for (QWidget *chip :
         {static_cast<QWidget *>(page->quickPayChip()), static_cast<QWidget *>(page->copyChip())})
        shell_test::expectRingOnlyFromTheKeyboard(chip);
}

// The bar under the page casts its shadow up over the scrolling body: darkest at the
// bar's own edge and fading out upward, the bar itself on the card surface, in every look.
TEST_F(DetailPage, TheBottomBarCastsItsShadowUpward)
{
    twoItems();
    for (const shell_test::Look &look : shell_test::kLooks) {
        SCOPED_TRACE(look.name);
        applyThemeToApplication(buildTheme(look.dark, look.highContrast, 1.0));
        InvoiceDetailPage *page = open("i");
        auto *bar = page->findChild<QWidget *>(QStringLiteral("invoiceBottomBar"));
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->height(), BottomBar::kShadowHeight);
        EXPECT_EQ(bar->geometry().bottom(), page->rect().bottom());
        const QImage shot = bar->grab().toImage();
        const double ratio = shot.devicePixelRatio();
        auto at = [&](int y) { return shot.pixelColor(QPoint(4, y) * ratio); };
        const QColor top = at(0);
        const QColor foot = at(BottomBar::kShadowHeight - 1);
        if (qGray(top.rgb()) > 0) { // a black page has no shadow to show
            EXPECT_LT(qGray(foot.rgb()), qGray(top.rgb()));
        }
        EXPECT_EQ(at(bar->height() - 2).rgb(), currentTheme().surfaceColor.rgb());
        window->navigator().pop();
        settle();
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

TEST_F(DetailPage, AtTheLargestTextSizeTheChipsShareOneLegibleSizeAndTheTilesKeepTheirAmounts)
{
    // Amounts of a large building: the paid and the open sums run to hundreds of millions.
    InvoiceItem lift = makeItem("lift", 987654321, SplitMethod::perUnit, {"u1", "u3"});
    lift.title = QStringLiteral("تعمیر اساسی آسانسور");
    addInvoice("i", jalali(1403, 7, 1), {lift});
    toggleUnitPaid(*store, "i", "u1");
    struct Case {
        double scale;
        int width;
    };
    for (const Case c : {Case{1.3, 360}, Case{1.3, 400}, Case{1.15, 360}, Case{1.0, 360}, Case{1.0, 1100}}) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.scale).arg(c.width).toStdString());
        applyThemeToApplication(buildTheme(false, false, c.scale));
        window->resize(c.width, 760);
        InvoiceDetailPage *page = open("i");
        const int floor = legibleFloorPixels();
        auto *chips = page->findChild<InvoiceActionChips *>(QStringLiteral("invoiceActions"));
        ASSERT_TRUE(chips);
        const QList<InvoiceActionChip *> four = chips->findChildren<InvoiceActionChip *>();
        ASSERT_EQ(four.size(), 4);
        // One size and one way of breaking for all four, never below the floor.
        for (const InvoiceActionChip *chip : four) {
            EXPECT_EQ(chip->labelPixelSize(), four[0]->labelPixelSize()) << chip->text().toStdString();
            EXPECT_EQ(chip->labelWrapped(), four[0]->labelWrapped()) << chip->text().toStdString();
            EXPECT_EQ(chip->height(), four[0]->height());
        }
        EXPECT_TRUE(four[0]->labelPixelSize() == 0 || four[0]->labelPixelSize() >= floor);
        // The paid and open amounts at one size, not below the floor; the card is as
        // tall as its tiles need.
        auto *header = page->findChild<InvoiceHeaderCard *>(QStringLiteral("invoiceHeader"));
        ASSERT_TRUE(header);
        const InvoiceHeaderCard::Tiles tiles = header->tilesAt(header->width());
        EXPECT_TRUE(tiles.pixelSize == 0 || tiles.pixelSize >= floor) << tiles.pixelSize;
        EXPECT_GE(header->height(), header->heightForWidth(header->width()));
        if (c.width >= 1000) {
            EXPECT_EQ(four[0]->labelPixelSize(), 0);
            EXPECT_FALSE(tiles.stacked);
            EXPECT_EQ(tiles.pixelSize, 0);
        }
        window->navigator().pop();
        settle();
    }
}

// A long title in the header wraps rather than ending in "…" beside the status pill,
// the pill going beside its last line or under it, the upper part growing with the
// lines, at every text size and look; drawn at 360 in every look at 1.0 and 1.3.
TEST_F(DetailPage, ALongTitleInTheHeaderWrapsAndThePillMovesBesideOrUnderIt)
{
    const QString title = QStringLiteral(
        "شارژ ماهانه و هزینه‌های تعمیر آسانسور و نقاشی راه‌پله زمستان");
    InvoiceItem lift = makeItem("lift", 900, SplitMethod::perUnit, {"u1", "u3"});
    Invoice inv = addInvoice("i", jalali(1403, 7, 1), {lift});
    inv.title = title;
    saveInvoice(*store, inv, itemsOfInvoice(*store, "i"), false);
    toggleUnitPaid(*store, "i", "u1");
    const QString dir = shell_test::pictureFolder(QStringLiteral("invoices"));
    struct Case {
        double scale;
        int width;
        bool oneLine;
    };
    for (const Case c :
         {Case{1.3, 360, false}, Case{1.0, 360, false}, Case{1.3, 1100, true}, Case{1.0, 1100, true}}) {
        for (const shell_test::Look &look : shell_test::kLooks) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2, %3").arg(c.scale).arg(c.width).arg(look.name).toStdString());
            applyThemeToApplication(buildTheme(look.dark, look.highContrast, c.scale));
            window->resize(c.width, 760);
            InvoiceDetailPage *page = open("i");
            auto *header = page->findChild<InvoiceHeaderCard *>(QStringLiteral("invoiceHeader"));
            ASSERT_TRUE(header);
            const InvoiceHeaderCard::Upper upper = header->upperAt(header->width());
            // Every word of the title shows, none cut off with "…".
            EXPECT_EQ(upper.titleLines.join(QLatin1Char(' ')).simplified(), title);
            EXPECT_EQ(upper.titleLines.size() == 1, c.oneLine) << upper.titleLines.size();
            if (c.oneLine) {
                EXPECT_FALSE(upper.pillUnder);
            }
            const double room = header->width() - 1 - 2 * currentTheme().scaled(18);
            for (const double w : upper.lineWidths) {
                EXPECT_LE(w, room);
            }
            EXPECT_GE(upper.height, currentTheme().scaled(128));
            EXPECT_GE(header->height(), header->heightForWidth(header->width()));
            if (!dir.isEmpty() && c.width == 360)
                header->grab().save(QStringLiteral("%1/header-long-title-%2-%3.png")
                                        .arg(dir, QString::fromLatin1(look.name))
                                        .arg(c.scale));
            window->navigator().pop();
            settle();
        }
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

// Where the title's last line leaves no room for the status pill, at any width, the
// pill takes a line of its own under the title, which still shows every word.
TEST_F(DetailPage, WhereTheLastLineLeavesNoRoomThePillStandsUnderTheTitle)
{
    const QString title =
        QStringLiteral("هزینه‌های تعمیر آسانسور و نقاشی راه‌پله");
    InvoiceItem lift = makeItem("lift", 900, SplitMethod::perUnit, {"u1", "u3"});
    Invoice inv = addInvoice("i", jalali(1403, 7, 1), {lift});
    inv.title = title;
    saveInvoice(*store, inv, itemsOfInvoice(*store, "i"), false);
    const QString dir = shell_test::pictureFolder(QStringLiteral("invoices"));
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        window->resize(1100, 760);
        InvoiceDetailPage *page = open("i");
        auto *header = page->findChild<InvoiceHeaderCard *>(QStringLiteral("invoiceHeader"));
        ASSERT_TRUE(header);
        const double pad = currentTheme().scaled(18);
        int under = 0, beside = 0, lastUnder = 0;
        for (int w = 300; w <= 1100; ++w) {
            const InvoiceHeaderCard::Upper upper = header->upperAt(w);
            ASSERT_EQ(upper.titleLines.join(QLatin1Char(' ')).simplified(), title) << w;
            for (const double lw : upper.lineWidths)
                ASSERT_LE(lw, w - 1 - 2 * pad) << w;
            if (upper.pillUnder) {
                ++under;
                lastUnder = w;
                // A line of its own: the upper part is taller than the same lines with
                // the pill beside them would need.
                EXPECT_GE(upper.height, currentTheme().scaled(128)) << w;
            } else {
                ++beside;
            }
        }
        EXPECT_GT(under, 0);
        EXPECT_GT(beside, 0);
        // Drawn at the widest width that puts the pill under, for a person to look at.
        // The header's width follows the window's, not always one for one (a wide
        // window centres its column): a few steps bring it to the width wanted.
        for (int step = 0; step < 4 && header->width() != lastUnder; ++step) {
            window->resize(window->width() + lastUnder - header->width(), 760);
            settle();
        }
        ASSERT_EQ(header->width(), lastUnder);
        EXPECT_TRUE(header->upperAt(header->width()).pillUnder);
        EXPECT_GE(header->height(), header->heightForWidth(header->width()));
        if (!dir.isEmpty())
            header->grab().save(QStringLiteral("%1/header-pill-under-%2.png").arg(dir).arg(scale));
        window->navigator().pop();
        settle();
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
}
