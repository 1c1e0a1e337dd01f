// The invoices tab: filters with their counts, month headers, the manual order
// and its drag, the side pane, and what survives a store notification.
#include "buildings/building_page.h"
#include "core/format.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_links.h"
#include "invoices/invoices_tab.h"
#include "kit/components.h"
#include "kit/floating_button.h"
#include "support/text_recorder.h"
#include "ui/invoices/invoice_screens_fixture.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class Tab : public InvoiceScreens {
protected:
    void SetUp() override
    {
        InvoiceScreens::SetUp();
        clock = jalali(1403, 9, 20);
    }
    InvoicesTab *makeTab(int width = 420)
    {
        window->resize(width, 760);
        auto *tab = new InvoicesTab(*store, "b1");
        window->navigator().push(tab);
        settle();
        return tab;
    }
    // Mehr: one unpaid, one settled; Aban: one partly paid, one without shares (ready), inactive one.
    void fiveInvoices()
    {
        addInvoice("m1", jalali(1403, 7, 5), {makeItem("a", 1000, SplitMethod::perUnit, {"u1", "u3"})});
        addInvoice("m2", jalali(1403, 7, 20), {makeItem("a", 500, SplitMethod::perUnit, {"u1"})});
        store->setInvoiceStatus("m2", InvoiceStatus::settled);
        addInvoice("a1", jalali(1403, 8, 3), {makeItem("a", 800, SplitMethod::perUnit, {"u1", "u3"})});
        toggleUnitPaid(*store, "a1", "u1");
        addInvoice("a2", jalali(1403, 8, 10), {makeItem("a", 0, SplitMethod::perUnit, {"u1"})});
        addInvoice("a3", jalali(1403, 8, 12), {makeItem("a", 300, SplitMethod::perUnit, {"u1"})});
        store->setInvoiceActive("a3", false);
    }
    QStringList shownIds(InvoicesTab *tab)
    {
        QStringList ids;
        for (const InvoiceTabRow &row : tab->model()->rows())
            if (row.kind != InvoiceTabRow::footer)
                ids << row.id;
        return ids;
    }
};

} // namespace

TEST_F(Tab, EmptyBuildingShowsOnlyTheNewInvoiceState)
{
    InvoicesTab *tab = makeTab();
    EXPECT_FALSE(tab->noInvoices()->isHidden());
    EXPECT_TRUE(tab->filterBar()->isHidden() || !tab->filterBar()->isVisibleTo(tab));
    EXPECT_EQ(tab->noInvoices()->titleLabel()->plainText(), "هنوز فاکتوری صادر نشده");
    ASSERT_TRUE(tab->noInvoices()->actionButton());
    EXPECT_EQ(tab->model()->rowCount(), 0);
}

TEST_F(Tab, GroupedByMonthWithCountsAndSums)
{
    fiveInvoices();
    InvoicesTab *tab = makeTab();
    QAbstractItemModelTester tester(tab->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(shownIds(tab), (QStringList{"month:140308", "a3", "a2", "a1", "month:140307", "m2", "m1"}));
    const InvoiceTabRow &aban = tab->model()->at(0);
    EXPECT_EQ(aban.title, QStringLiteral("آبان ۱۴۰۳"));
    EXPECT_EQ(aban.trailing, formatToman(800)); // the inactive one is left out
    EXPECT_EQ(tab->filterBar()->chip(InvFilter::all)->text(), QStringLiteral("همه ۵"));
    EXPECT_EQ(tab->filterBar()->chip(InvFilter::unpaid)->text(),
              QStringLiteral("پرداخت‌نشده ۲")); // m1, a3
    EXPECT_EQ(tab->filterBar()->chip(InvFilter::partial)->text(), QStringLiteral("ناقص ۱"));
    EXPECT_EQ(tab->filterBar()->chip(InvFilter::ready)->text(), QStringLiteral("آماده تسویه ۱"));
    EXPECT_EQ(tab->filterBar()->chip(InvFilter::settled)->text(), QStringLiteral("تسویه‌شده ۱"));
    // Month chips: the month, its year where the year changes, then the month's count.
    const MonthFilterBar *monthChips = tab->filterBar()->months();
    ASSERT_EQ(monthChips->chipCount(), 3);
    EXPECT_EQ(monthChips->chipText(1), QStringLiteral("آبان ۱۴۰۳ ۳"));
    EXPECT_EQ(monthChips->chipText(2), QStringLiteral("مهر ۲"));

    // A month changes the status counts, not the month counts.
    tab->setMonth(140307);
    settle();
    EXPECT_EQ(shownIds(tab), (QStringList{"month:140307", "m2", "m1"}));
    EXPECT_EQ(tab->filterBar()->chip(InvFilter::all)->text(), QStringLiteral("همه ۲"));
    EXPECT_EQ(tab->filterBar()->chip(InvFilter::partial)->text(), QStringLiteral("ناقص"));
    const MonthFilterBar *months = tab->filterBar()->months();
    ASSERT_EQ(months->chipCount(), 3);
    EXPECT_TRUE(months->isChipSelected(2));

    // A month and a status that leave nothing; "حذف فیلتر" clears both.
    tab->setFilter(InvFilter::partial);
    settle();
    EXPECT_FALSE(tab->noMatch()->isHidden());
    shell_test::click(tab->noMatch()->actionButton());
    settle();
    EXPECT_EQ(tab->state().filter, InvFilter::all);
    EXPECT_FALSE(tab->state().month);
    EXPECT_EQ(shownIds(tab).size(), 7);
}

TEST_F(Tab, FilterAndSelectionSurviveNotificationsAndFallBack)
{
    fiveInvoices();
    InvoicesTab *tab = makeTab(1100);
    tab->setFilter(InvFilter::unpaid);
    tab->openInvoice("m1");
    settle();
    ASSERT_TRUE(tab->shownDetail());
    EXPECT_EQ(tab->shownDetail()->invoiceId(), "m1");
    QPointer<InvoiceDetailPage> detail(tab->shownDetail());
    // A payment elsewhere: same filter, same page in the pane, the card follows.
    toggleUnitPaid(*store, "a1", "u3");
    settle();
    EXPECT_EQ(tab->state().filter, InvFilter::unpaid);
    EXPECT_EQ(tab->shownDetail(), detail.data());
    EXPECT_EQ(shownIds(tab), (QStringList{"month:140308", "a3", "month:140307", "m1"}));
    EXPECT_TRUE(tab->model()->byId("m1")->selected);

    // The shown invoice goes behind an undo: the pane shows its hint again.
    store->markPendingDelete("m1");
    settle();
    settle();
    EXPECT_FALSE(tab->state().selectedId);
    EXPECT_FALSE(tab->paneHint()->isHidden());

    // The only invoice of the chosen month goes: back to every month.
    store->clearPendingDelete("m1");
    tab->setFilter(InvFilter::all);
    tab->setMonth(140307);
    settle();
    store->deleteInvoice("m1");
    store->deleteInvoice("m2");
    settle();
    EXPECT_FALSE(tab->state().month);
}

TEST_F(Tab, AChangeOfWidthLaysThePaneOutWithoutListingTheRowsAgain)
{
    fiveInvoices();
    window->resize(1200, 760);
    auto *tab = new InvoicesTab(*store, "b1"); // made outside the window, as the building page makes it
    const int listed = tab->model()->refreshCount();
    window->navigator().push(tab);
    settle();
    EXPECT_TRUE(tab->sidePane()->isVisible());
    ASSERT_TRUE(tab->paneHint());
    EXPECT_TRUE(tab->paneHint()->isVisible());
    for (const int width : {420, 1200}) {
        window->resize(width, 760);
        settle();
        EXPECT_EQ(tab->sidePane()->isVisible(), width >= 1000) << width;
    }
    EXPECT_EQ(tab->model()->refreshCount(), listed);

    // The chosen card is marked only beside the pane: then a change of width lists the rows again.
    tab->openInvoice("m1");
    settle();
    EXPECT_TRUE(tab->model()->byId("m1")->selected);
    window->resize(420, 760);
    settle();
    EXPECT_FALSE(tab->sidePane()->isVisible());
    EXPECT_FALSE(tab->model()->byId("m1")->selected);
    window->resize(1200, 760);
    settle();
    EXPECT_TRUE(tab->model()->byId("m1")->selected);
    ASSERT_TRUE(tab->shownDetail());
    EXPECT_TRUE(tab->shownDetail()->isVisible());
}

TEST_F(Tab, ManualOrderAndDrag)
{
    fiveInvoices();
    InvoicesTab *tab = makeTab();
    tab->toggleOrder();
    settle();
    const QStringList before = shownIds(tab);
    ASSERT_EQ(before.size(), 5);
    for (const InvoiceTabRow &row : tab->model()->rows()) {
        if (row.kind == InvoiceTabRow::card) {
            EXPECT_GE(row.dragIndex, 0);
        }
    }
    // A filter brings the grouped list back while the toggle stays on manual.
    tab->setFilter(InvFilter::unpaid);
    settle();
    EXPECT_TRUE(shownIds(tab).first().startsWith("month:"));
    tab->setFilter(InvFilter::all);
    settle();

    // Drag the first card by its handle below the last.
    InvoiceCardList *list = tab->list();
    const bool rtl = list->layoutDirection() == Qt::RightToLeft;
    const QRect first = list->visualRect(tab->model()->index(0));
    const QRect last = list->visualRect(tab->model()->index(4));
    const QPoint from = InvoiceCardDelegate::menuRect(first, rtl).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), last.center().y()),
                     list->viewport()->mapToGlobal(QPointF(from.x(), last.center().y())), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(from.x(), last.center().y()));
    settle();
    QStringList expected = before;
    expected.move(0, 4);
    EXPECT_EQ(shownIds(tab), expected);
    EXPECT_EQ(store->invoicesOfBuilding("b1").first().id, expected.first());
}

// A card's quick-actions button shows "اقدامات سریع" and the hand; Tab reaches it from
// the card and Enter opens the actions sheet. In the manual order the drag handle takes
// its place with the grab hand, and Up or Down on it moves the card one place.
TEST_F(Tab, QuickActionsAndTheDragHandleAnswerTheKeyboard)
{
    fiveInvoices();
    InvoicesTab *tab = makeTab();
    InvoiceCardList *list = tab->list();
    QModelIndex card;
    for (int r = 0; r < tab->model()->rowCount() && !card.isValid(); ++r)
        if (tab->model()->at(r).kind == InvoiceTabRow::card)
            card = tab->model()->index(r);
    ASSERT_TRUE(card.isValid());
    EXPECT_TRUE(list->rowButtons(tab->model()->index(0)).isEmpty()) << "a month header has none";
    QList<RowButton> buttons = list->rowButtons(card);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0].toolTip, QStringLiteral("اقدامات سریع"));
    EXPECT_EQ(buttons[0].cursor, Qt::PointingHandCursor);
    QPoint at = buttons[0].rect.center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("اقدامات سریع"));
    QToolTip::hideText();

    list->setFocus();
    list->setCurrentIndex(card);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->focusedRowButton(), buttons[0].name);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    ASSERT_NE(Overlay::top(), nullptr) << "the actions sheet";
    while (Overlay::closeTop()) {
    }
    settle();

    tab->toggleOrder();
    settle();
    const QStringList before = shownIds(tab);
    buttons = list->rowButtons(tab->model()->index(0));
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0].cursor, Qt::OpenHandCursor);
    EXPECT_FALSE(buttons[0].toolTip.isEmpty());
    at = buttons[0].rect.center();
    QTest::mouseMove(list->viewport(), at);
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::OpenHandCursor);

    list->setFocus();
    list->setCurrentIndex(tab->model()->index(0));
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->focusedRowButton(), buttons[0].name);
    QTest::keyClick(list, Qt::Key_Down);
    settle();
    QStringList expected = before;
    expected.move(0, 1);
    EXPECT_EQ(shownIds(tab), expected);
    EXPECT_EQ(list->currentIndex().data(recordIdRole).toString(), before[0])
        << "the keyboard stays on the card";
    QTest::keyClick(list, Qt::Key_Up);
    settle();
    EXPECT_EQ(shownIds(tab), before);
    QTest::keyClick(list, Qt::Key_Up); // already first: nothing
    settle();
    EXPECT_EQ(shownIds(tab), before);
}

TEST_F(Tab, ScrollPositionKeptAcrossAWrite)
{
    for (int i = 0; i < 30; ++i)
        addInvoice(QStringLiteral("x%1").arg(i), jalali(1403, 1 + i % 9, 1 + i),
                   {makeItem("a", 100 + i, SplitMethod::perUnit, {"u1"})});
    InvoicesTab *tab = makeTab();
    tab->list()->verticalScrollBar()->setValue(900);
    const int at = tab->list()->verticalScrollBar()->value();
    toggleUnitPaid(*store, "x3", "u1");
    settle();
    EXPECT_EQ(tab->list()->verticalScrollBar()->value(), at);
}

TEST_F(Tab, Pictures)
{
    fiveInvoices();
    const QStringList keys{"water", "electricity", "gas", "cleaning", "repairs", "elevator", "charge"};
    QList<InvoiceItem> items;
    for (int k = 0; k < keys.size(); ++k) {
        InvoiceItem it =
            makeItem(QStringLiteral("k%1").arg(k), 100000 * (k + 1), SplitMethod::perUnit, {"u1", "u4"});
        it.category = keys[k];
        items << it;
    }
    addInvoice("big", jalali(1403, 9, 1), items);
    Invoice big = *store->invoice("big");
    big.title = QStringLiteral(
        "هزینه‌های آذر ماه با عنوانی بلند که در دو خط می‌شکند تا کارت بلندتر شود");
    saveInvoice(*store, big, itemsOfInvoice(*store, "big"), false);
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("invoices-tab"),
        [this] { return new InvoicesTab(*store, "b1"); },
        [](QWidget *page) {
            auto *tab = static_cast<InvoicesTab *>(page);
            if (tab->window()->width() >= 1000)
                tab->openInvoice("a1");
            settle();
        });
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("invoices-tab-manual"),
        [this] { return new InvoicesTab(*store, "b1"); },
        [](QWidget *page) {
            static_cast<InvoicesTab *>(page)->toggleOrder();
            settle();
        });
    store->deleteInvoice("big");
    for (const QString id : {"m1", "m2", "a1", "a2", "a3"})
        store->deleteInvoice(id);
    shell_test::savePagePictures(QStringLiteral("invoices"), QStringLiteral("invoices-tab-empty"),
                                 [this] { return new InvoicesTab(*store, "b1"); });
}

TEST_F(Tab, StatusChipsShowTheirWholeTextWithEveryCount)
{
    // Counts of one, two and three digits, on a wide window and a narrow one.
    for (const int width : {360, 1100}) {
        for (const int count : {1, 27, 124}) {
            SCOPED_TRACE(QStringLiteral("%1 px, %2 invoices").arg(width).arg(count).toStdString());
            InvoicesTab *tab = makeTab(width);
            for (const InvFilter f : kInvFilters) {
                StatusFilterChip *chip = tab->filterBar()->chip(f);
                chip->setCount(count);
                chip->resize(chip->sizeHint());
                const QFontMetricsF fm(currentTheme().font(TextRole::chip));
                EXPECT_EQ(fm.elidedText(chip->text(), Qt::ElideRight, chip->textRoom()), chip->text());
            }
            window->navigator().pop();
            settle();
        }
    }
}

TEST_F(Tab, StatusChipsThatDoNotFitShowTheRowScrollsAndScrollIntoSight)
{
    fiveInvoices();
    window->setLayoutDirection(Qt::RightToLeft);
    InvoicesTab *narrow = makeTab(360);
    StatusChipStrip *strip = narrow->filterBar()->chipStrip();
    // Five chips do not fit beside the order button: the end (the left) fades with an arrow.
    ASSERT_TRUE(strip->moreAtEnd());
    EXPECT_FALSE(strip->moreAtStart());
    EXPECT_TRUE(strip->endFade()->isVisible());
    EXPECT_FALSE(strip->startFade()->isVisible());
    EXPECT_LT(strip->endFade()->geometry().center().x(), strip->width() / 2);
    // The wheel scrolls the row to its end; the start fades instead.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent turn(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                         Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &turn);
    }
    settle();
    EXPECT_FALSE(strip->moreAtEnd());
    EXPECT_TRUE(strip->moreAtStart());
    EXPECT_FALSE(strip->endFade()->isVisible());
    EXPECT_TRUE(strip->startFade()->isVisible());
    // Shift+Tab from the second chip to the first brings the first into sight again.
    StatusFilterChip *first = narrow->filterBar()->chip(InvFilter::all);
    narrow->filterBar()->chip(InvFilter::unpaid)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(first->hasFocus());
    const QRect inView(first->mapTo(strip->viewport(), QPoint(0, 0)), first->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(inView));
    window->navigator().pop();
    settle();

    // On a wide window all five fit: no fade.
    InvoicesTab *wide = makeTab(1500);
    EXPECT_FALSE(wide->filterBar()->chipStrip()->moreAtEnd());
    EXPECT_FALSE(wide->filterBar()->chipStrip()->endFade()->isVisible());
}

TEST_F(Tab, TheLastCardScrolledToTheEndIsClearOfTheNewButton)
{
    fiveInvoices();
    for (const int width : {360, 1200}) {
        window->resize(width, 600);
        auto *page = new BuildingPage(*store, "b1");
        window->navigator().push(page);
        settle();
        auto *tab = qobject_cast<InvoicesTab *>(page->tabWidget(int(BuildingTab::invoices)));
        if (!tab)
            tab = page->tabWidget(int(BuildingTab::invoices))->findChild<InvoicesTab *>();
        ASSERT_NE(tab, nullptr);
        InvoiceCardList *list = tab->list();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        settle();
        int last = -1;
        for (int row = 0; row < tab->model()->rowCount(); ++row)
            if (tab->model()->rows()[row].kind == InvoiceTabRow::card)
                last = row;
        ASSERT_GE(last, 0);
        const QRect card = list->visualRect(tab->model()->index(last, 0));
        const QRect cardRect(list->viewport()->mapTo(window.get(), card.topLeft()), card.size());
        auto *button = page->findChild<FloatingButton *>();
        ASSERT_NE(button, nullptr);
        const QRect buttonRect(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        EXPECT_FALSE(buttonRect.intersects(cardRect)) << width;
        window->navigator().pop();
        settle();
    }
}

TEST(InvoiceCardCategories, BadgesGiveWayToTheTotal)
{
    const double badge = currentTheme().scaled(30) + 6;
    struct Case {
        const char *name;
        int badges, moreItems;
        double room;
        int shownBadges, more;
    };
    const Case cases[] = {
        {"all fit", 3, 0, 10 * badge, 3, 0},
        {"five and two further items", 5, 2, 10 * badge, 5, 2},
        {"room for two and the plus", 5, 2, 3 * badge, 2, 5},
        {"room for one and the plus", 2, 0, 1.8 * badge, 1, 1},
        {"no room at all", 2, 0, 4, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const InvoiceCardDelegate::CategoryRow row =
            InvoiceCardDelegate::categoryRow(c.badges, c.moreItems, c.room);
        EXPECT_EQ(row.badges, c.shownBadges);
        EXPECT_EQ(row.more, c.more);
    }
}

TEST_F(Tab, CardRowsFollowTheWidthOfTheWindow)
{
    addInvoice("long", jalali(1403, 9, 1), {makeItem("a", 100, SplitMethod::perUnit, {"u1"})});
    Invoice inv = *store->invoice("long");
    inv.title =
        QStringLiteral("هزینه‌های آذر ماه ساختمان نیلوفر و پارکینگ");
    saveInvoice(*store, inv, itemsOfInvoice(*store, "long"), false);
    addInvoice("short", jalali(1403, 9, 2), {makeItem("a", 100, SplitMethod::perUnit, {"u1"})});
    // Built before its window shows (as at start), the tab lays its rows out at a size of no
    // window; the long title takes two lines beside the side pane of a 1000 px window and one
    // line at 1600 px: no row keeps the height it had at another width.
    window->hide();
    window->resize(1600, 760);
    auto *tab = new InvoicesTab(*store, "b1");
    window->navigator().push(tab);
    settle();
    window->show();
    QMap<int, int> longCard;
    for (const int width : {1600, 1000, 1600}) {
        SCOPED_TRACE(width);
        window->resize(width, 760);
        settle();
        QStyleOptionViewItem option;
        option.initFrom(tab->list());
        option.widget = tab->list();
        for (int i = 0; i < tab->model()->rowCount(); ++i) {
            const QModelIndex index = tab->model()->index(i);
            const int height = tab->list()->itemDelegate()->sizeHint(option, index).height();
            EXPECT_EQ(tab->list()->visualRect(index).height(), height) << i;
            if (tab->model()->at(i).id == "long")
                longCard[width] = height;
        }
    }
    EXPECT_GT(longCard[1000], longCard[1600]); // the title wraps only on the narrower window
}

TEST_F(Tab, ANarrowCardShowsItsTitleWholeWithItsBadgeUnderIt)
{
    // At a phone's width and the largest text the badge beside the title would leave it
    // three words; it goes to the end of the date's line, and the title breaks whole.
    addInvoice("long", jalali(1403, 9, 1), {makeItem("a", 100, SplitMethod::perUnit, {"u1", "u3"})});
    toggleUnitPaid(*store, "long", "u1");
    Invoice inv = *store->invoice("long");
    inv.title = QStringLiteral("شارژ ماهانه و هزینه‌های مشترک ماه ۴");
    saveInvoice(*store, inv, itemsOfInvoice(*store, "long"), false);
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        applyThemeToApplication(buildTheme(false, false, scale));
        InvoiceCardDelegate::forgetMeasures();
        InvoicesTab *tab = makeTab(360);
        test_support::TextRecorder recorder(tab->list()->viewport()->size());
        tab->list()->viewport()->render(&recorder);
        const QString drawn = recorder.texts().join(QLatin1Char(' '));
        EXPECT_FALSE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
        for (const QString &word : inv.title.split(QLatin1Char(' ')))
            EXPECT_TRUE(drawn.contains(word)) << word.toStdString() << " in " << drawn.toStdString();
        EXPECT_TRUE(drawn.contains(QStringLiteral("پرداخت ناقص"))) << drawn.toStdString();
        window->navigator().popToRoot();
        settle();
    }
    applyThemeToApplication(buildTheme(false, false, 1.0));
    InvoiceCardDelegate::forgetMeasures();
}

TEST_F(Tab, TheBuildingPagesNewButtonStaysBesideTheSidePane)
{
    fiveInvoices();
    for (const int width : {1200, 420}) {
        window->resize(width, 760);
        auto *page = new BuildingPage(*store, "b1");
        window->navigator().push(page);
        settle();
        auto *tab = page->tabWidget(int(BuildingTab::invoices))->findChild<InvoicesTab *>();
        if (!tab)
            tab = qobject_cast<InvoicesTab *>(page->tabWidget(int(BuildingTab::invoices)));
        ASSERT_NE(tab, nullptr);
        if (width >= 1000)
            tab->openInvoice("m1");
        settle();
        auto *button = page->findChild<FloatingButton *>();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        const QRect buttonRect(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        if (width >= 1000) {
            // Inside the list's column, clear of the pane with the invoice and its bottom button.
            QWidget *pane = tab->sidePane();
            ASSERT_TRUE(pane->isVisible());
            const QRect paneRect(pane->mapTo(window.get(), QPoint(0, 0)), pane->size());
            EXPECT_FALSE(buttonRect.intersects(paneRect)) << width;
        } else {
            // Alone on a narrow window: the page's own end corner (the left in right to left).
            EXPECT_LT(buttonRect.left(), 40) << width;
        }
        window->navigator().pop();
        settle();
    }
}
