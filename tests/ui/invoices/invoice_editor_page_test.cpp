#include "buildings/building_page.h"
#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "invoices/cost_item_sheet.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/invoice_links.h"
#include "invoices/shares_preview.h"
#include "invoices/template_sheet.h"
#include "invoices/unit_subset_selector.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"
#include "kit/messenger.h"
#include "kit/overlay.h"
#include "ui/invoices/invoice_fixture.h"
#include "ui/shell_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

CostItemSheet *openSheet()
{
    Overlay *top = Overlay::top();
    return top ? top->findChild<CostItemSheet *>() : nullptr;
}

// A unit's row of a preview, or an empty one.
SharePreviewRow rowOf(const SharePreview &preview, const QString &unitId)
{
    for (const SharePreviewRow &row : preview.rows)
        if (row.unit.id == unitId)
            return row;
    return {};
}

template <typename T> T *named(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

} // namespace

class EditorPageTest : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        window = shell_test::makeWindow();
        window->resize(1100, 800);
        window->navigator().setRoot(new QWidget);
        if (Messenger *m = Messenger::instance()) {
            m->setTimeScaleForTesting(0.001);
            // What the last snackbar said, kept when its shortened time runs out before
            // a test looks; put away with it when the test (or a new one) hides it.
            QObject::connect(m, &Messenger::shown, window.get(), [this, m] {
                if (m->current())
                    m_lastSnack = m->current()->message;
            });
            QObject::connect(m, &Messenger::closed, window.get(), [this](int, SnackCloseReason reason) {
                if (reason == SnackCloseReason::hidden)
                    m_lastSnack.clear();
            });
        }
    }
    void TearDown() override
    {
        while (Overlay::closeTop()) {
        }
        window.reset();
        InvoiceTest::TearDown();
    }

    InvoiceEditorPage *openEditor(std::optional<Invoice> invoice = std::nullopt)
    {
        auto *page = new InvoiceEditorPage(*store, "b1", invoice);
        window->navigator().push(page);
        QCoreApplication::processEvents();
        return page;
    }

    // Opens the sheet from the page's add button and types the amount.
    CostItemSheet *newItem(InvoiceEditorPage *page, const QString &amount)
    {
        shell_test::click(page->addItemButton());
        QCoreApplication::processEvents();
        CostItemSheet *sheet = openSheet();
        if (sheet && !amount.isEmpty())
            shell_test::typeInto(sheet->amountField()->lineEdit(), amount);
        return sheet;
    }

    static void press(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
    }

    QString lastSnack() const { return m_lastSnack; }

    std::unique_ptr<MainWindow> window;
    QString m_lastSnack;
};

// The manager's road: five kinds of cost item typed in the sheet, the preview
// live while typing, and the save stores exactly what the preview showed.
TEST_F(EditorPageTest, EveryMethodTypedInTheSheetIsStoredAsThePreviewShowedIt)
{
    InvoiceEditorPage *page = openEditor();
    EXPECT_EQ(page->title(), QStringLiteral("صدور فاکتور"));
    EXPECT_TRUE(page->emptyItems()->isVisible());
    EXPECT_FALSE(page->sharesPreview()->isVisible());
    shell_test::typeInto(page->titleField()->lineEdit(), QStringLiteral("هزینه‌های مهر"));

    // Water, per unit, Persian digits with separators typed.
    CostItemSheet *sheet = newItem(page, QStringLiteral("۵۰۰،۰۰۰"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("۵۰۰،۰۰۰"));
    EXPECT_EQ(sheet->amountWords()->plainText(), tomanInWords(500000));
    press(sheet->confirmButton());
    EXPECT_EQ(openSheet(), nullptr);
    ASSERT_EQ(page->state().items().size(), 1);
    EXPECT_EQ(page->state().items()[0].title, QStringLiteral("قبض آب"));
    EXPECT_EQ(page->state().items()[0].invoiceId, page->state().invoiceId());
    EXPECT_TRUE(page->sharesPreview()->isVisible());

    // A repair paid by unit 1 (not included), per unit.
    sheet = newItem(page, QStringLiteral("300000"));
    press(named<IconChip>(sheet, "category:repairs"));
    sheet->payerBox()->setCurrentIndex(sheet->payerBox()->findData(QStringLiteral("u1")));
    Q_EMIT sheet->payerBox()->activated(sheet->payerBox()->currentIndex());
    press(named<QAbstractButton>(sheet, "unit:u1"));
    press(sheet->confirmButton());

    // Cleaning by residents, borne by the owner.
    sheet = newItem(page, QStringLiteral("۱۳۰۰۰۰"));
    press(named<IconChip>(sheet, "category:cleaning"));
    press(named<IconChip>(sheet, "method:perResidents"));
    ASSERT_TRUE(sheet->responsibleSection()->isVisibleTo(sheet));
    press(named<IconChip>(sheet, "responsible:owner"));
    press(sheet->confirmButton());

    // The monthly charge by area: unit 4 has no area and gets the warning.
    sheet = newItem(page, QStringLiteral("۱،۰۰۰،۰۰۰"));
    press(named<IconChip>(sheet, "category:charge"));
    EXPECT_FALSE(sheet->areaWarning()->isVisibleTo(sheet));
    press(named<IconChip>(sheet, "method:perArea"));
    EXPECT_TRUE(sheet->areaWarning()->isVisibleTo(sheet));
    press(sheet->confirmButton());

    // A manual split typed unit by unit (Persian and ASCII digits).
    sheet = newItem(page, QStringLiteral("۹۰۰۰۰"));
    press(named<IconChip>(sheet, "method:custom"));
    ASSERT_TRUE(sheet->customSection()->isVisibleTo(sheet));
    shell_test::typeInto(sheet->weightField("u1"), QStringLiteral("۵۰۰۰۰"));
    shell_test::typeInto(sheet->weightField("u2"), QStringLiteral("40000"));
    EXPECT_EQ(sheet->weightSum()->plainText(), QStringLiteral("جمع: ۹۰،۰۰۰ / ۹۰،۰۰۰"));
    EXPECT_EQ(sheet->weightSum()->effectiveColor(), status::kSettled);
    press(sheet->confirmButton());

    ASSERT_EQ(page->itemRows().size(), 5);
    EXPECT_EQ(page->totalText()->amount(), 500000 + 300000 + 130000 + 1000000 + 90000);
    const SharePreview preview = page->sharesPreview()->preview();
    ASSERT_FALSE(preview.rows.isEmpty());

    // Live: while the repair's amount is typed, the sheet's preview shows every
    // share and the payer's credit with it; closing without confirm changes nothing.
    shell_test::click(page->itemRows()[1]);
    QCoreApplication::processEvents();
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sharesPreview()->preview().totalDue, preview.totalDue);
    shell_test::typeInto(sheet->amountField()->lineEdit(), QStringLiteral("۰"));
    const SharePreview typed = sheet->sharesPreview()->preview();
    EXPECT_EQ(typed.totalDue, preview.totalDue + 2'700'000);
    EXPECT_EQ(rowOf(typed, "u1").credit, 3'000'000);
    EXPECT_EQ(rowOf(typed, "u3").due, rowOf(preview, "u3").due + 540'000);
    Overlay::closeTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().items().size(), 5);
    EXPECT_EQ(page->state().items()[1].amount, 300'000);
    EXPECT_EQ(page->sharesPreview()->preview().totalDue, preview.totalDue);

    QPointer<InvoiceEditorPage> alive(page);
    const QString id = page->state().invoiceId();
    press(page->saveButton());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(window->navigator().depth(), 1);
    const Invoice *saved = store->invoice(id);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->title, QStringLiteral("هزینه‌های مهر"));
    qint64 stored = 0;
    for (const SharePreviewRow &row : preview.rows) {
        EXPECT_EQ(unitShare(*store, id, row.unit.id), row.due) << row.unit.id.toStdString();
        EXPECT_EQ(std::max<qint64>(0, unitCredit(*store, id, row.unit.id)), row.credit)
            << row.unit.id.toStdString();
        stored += unitShare(*store, id, row.unit.id);
    }
    EXPECT_EQ(stored, preview.totalDue);
    // Unit 1 paid the repair and is not in it: the whole amount is its credit.
    EXPECT_EQ(unitCredit(*store, id, "u1"), 300000);
}

TEST_F(EditorPageTest, PreviewFollowsEveryKeystrokeOfAnEditedAmount)
{
    InvoiceEditorPage *page = openEditor();
    CostItemSheet *sheet = newItem(page, QString());
    ASSERT_NE(sheet, nullptr);
    // Nothing typed yet: the new item has no shares and the preview says so.
    EXPECT_TRUE(sheet->sharesPreview()->preview().rows.isEmpty());
    for (const auto &[key, due] : {std::pair{"۱", 1}, {"۰", 10}, {"۰", 100}}) {
        shell_test::typeInto(sheet->amountField()->lineEdit(), QString::fromUtf8(key));
        EXPECT_EQ(sheet->sharesPreview()->preview().totalDue, due);
        EXPECT_TRUE(page->state().items().isEmpty());
    }
    press(sheet->confirmButton());
    EXPECT_EQ(page->sharesPreview()->preview().totalDue, 100);
    shell_test::click(page->itemRows()[0]);
    QCoreApplication::processEvents();
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("ذخیره"));
    shell_test::typeInto(sheet->amountField()->lineEdit(), QStringLiteral("۰"));
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("۱،۰۰۰"));
    EXPECT_EQ(sheet->sharesPreview()->preview().totalDue, 1000);
    EXPECT_EQ(page->sharesPreview()->preview().totalDue, 100);
    press(sheet->confirmButton());
    ASSERT_EQ(page->state().items().size(), 1);
    EXPECT_EQ(page->sharesPreview()->preview().totalDue, 1000);
    EXPECT_EQ(page->totalText()->amount(), 1000);

    // Removing the last item brings the empty card back and hides the preview.
    press(named<QAbstractButton>(page->itemRows()[0], "removeItemButton"));
    EXPECT_TRUE(page->state().items().isEmpty());
    EXPECT_TRUE(page->emptyItems()->isVisible());
    EXPECT_FALSE(page->sharesPreview()->isVisible());
    EXPECT_EQ(page->totalText()->amount(), 0);
}

// The sheet opens at 0.85 of the window and its handle drags it between 0.25 and
// 0.95; what was typed lives through the drags, and a drag far down closes it.
TEST_F(EditorPageTest, CostItemSheetDragsBetweenItsSharesAndKeepsWhatWasTyped)
{
    InvoiceEditorPage *page = openEditor();
    CostItemSheet *sheet = newItem(page, QStringLiteral("۲۵۰۰۰"));
    ASSERT_NE(sheet, nullptr);
    Overlay *overlay = Overlay::of(sheet);
    ASSERT_TRUE(overlay->isDraggable());
    EXPECT_DOUBLE_EQ(overlay->sheetExtent(), 0.85);
    const int h = window->contentHost()->height();
    auto drag = [&](int dy) {
        QWidget *handle = overlay->sheetHandle();
        const QPoint start = handle->mapTo(window.get(), handle->rect().center());
        QWindow *screen = window->windowHandle();
        QTest::mousePress(screen, Qt::LeftButton, {}, start);
        QTest::mouseMove(screen, start + QPoint(0, dy / 2));
        QTest::mouseMove(screen, start + QPoint(0, dy));
        QTest::mouseRelease(screen, Qt::LeftButton, {}, start + QPoint(0, dy));
    };
    drag(-h / 2);
    EXPECT_NEAR(overlay->sheetExtent(), 0.95, 1.5 / h);
    drag(qRound(0.6 * h));
    EXPECT_NEAR(overlay->sheetExtent(), 0.35, 1.5 / h);
    ASSERT_EQ(openSheet(), sheet);
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("۲۵،۰۰۰"));
    press(sheet->confirmButton());
    ASSERT_EQ(page->state().items().size(), 1);
    EXPECT_EQ(page->state().items()[0].amount, 25000);

    // Dragged down well past 0.25: closed without an item.
    sheet = newItem(page, QStringLiteral("۹"));
    overlay = Overlay::of(sheet);
    drag(qRound(0.75 * h));
    QCoreApplication::processEvents();
    EXPECT_EQ(openSheet(), nullptr);
    EXPECT_EQ(page->state().items().size(), 1);
}

// Enter in the title moves on to the amount and from there to the description;
// the wheel over the payer drop-down scrolls the sheet and never changes who
// paid; Enter in the description confirms, with the amount's check first.
TEST_F(EditorPageTest, EnterMovesOnAndConfirmsAndTheWheelNeverChangesThePayer)
{
    InvoiceEditorPage *page = openEditor();
    CostItemSheet *sheet = newItem(page, QString());
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet->titleField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(window->focusWidget(), sheet->amountField()->lineEdit());
    QTest::keyClick(sheet->amountField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(window->focusWidget(), sheet->descriptionField()->lineEdit());
    // Nothing typed yet: the amount's message, and the focus back on it.
    QTest::keyClick(sheet->descriptionField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(openSheet(), sheet);
    EXPECT_EQ(sheet->amountField()->error(), QStringLiteral("مبلغ الزامی است"));
    EXPECT_EQ(window->focusWidget(), sheet->amountField()->lineEdit());

    // Left unaccepted, a wheel turn from the mouse goes on to the sheet's scroll area.
    QComboBox *payer = sheet->payerBox();
    const QPointF at(payer->rect().center());
    QWheelEvent wheel(at, payer->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(payer, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(payer->currentIndex(), 0);

    shell_test::typeInto(sheet->amountField()->lineEdit(), QStringLiteral("۱۰۰۰"));
    QTest::keyClick(sheet->amountField()->lineEdit(), Qt::Key_Return);
    QTest::keyClick(sheet->descriptionField()->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(openSheet(), nullptr);
    ASSERT_EQ(page->state().items().size(), 1);
    EXPECT_EQ(page->state().items()[0].amount, 1000);
    EXPECT_FALSE(page->state().items()[0].payerUnitId.has_value());
}

// Tab goes on from the description to the split methods, and every chip the
// focus reaches shows it, the filled (chosen) ones too.
TEST_F(EditorPageTest, TabReachesTheSheetsChipsAndShowsWhereItStands)
{
    InvoiceEditorPage *page = openEditor();
    CostItemSheet *sheet = newItem(page, QString());
    ASSERT_NE(sheet, nullptr);
    sheet->descriptionField()->lineEdit()->setFocus();
    QTest::keyClick(sheet->descriptionField()->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), named<QWidget>(sheet, "method:perUnit"));

    const char *chips[] = {"category:water", "category:repairs",     "method:perUnit",
                           "method:custom",  "responsible:resident", "unit:u1"};
    for (const char *name : chips) {
        SCOPED_TRACE(name);
        auto *chip = named<QAbstractButton>(sheet, QString::fromLatin1(name));
        ASSERT_NE(chip, nullptr);
        sheet->scrollArea()->ensureWidgetVisible(chip);
        sheet->descriptionField()->lineEdit()->setFocus();
        QCoreApplication::processEvents();
        const QImage before = chip->grab().toImage();
        chip->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(chip->hasFocus());
        const QImage after = chip->grab().toImage();
        // The ring runs along the top edge, just inside the chip's outline.
        const QPoint onRing(before.width() / 2, 2);
        EXPECT_NE(before.pixelColor(onRing), after.pixelColor(onRing));
    }
}

// The editor by keyboard alone: a new invoice opens at its title, Tab visits
// the fields, the add button, each item row and its remove button in order,
// then the save; Enter on a row opens that item.
TEST_F(EditorPageTest, KeyboardRoadThroughTheEditor)
{
    auto *page = new InvoiceEditorPage(*store, "b1");
    window->navigator().push(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), page->titleField()->lineEdit());
    press(newItem(page, QStringLiteral("۱۰۰۰"))->confirmButton());
    press(newItem(page, QStringLiteral("۲۰۰۰"))->confirmButton());
    ASSERT_EQ(page->itemRows().size(), 2);

    auto removeOf = [&](int row) { return named<QWidget>(page->itemRows()[row], "removeItemButton"); };
    const QList<QWidget *> road{page->titleField()->lineEdit(),
                                page->dateButton(),
                                page->noteField()->textEdit(),
                                page->addItemButton(),
                                page->itemRows()[0],
                                removeOf(0),
                                page->itemRows()[1],
                                removeOf(1),
                                page->saveButton()};
    page->titleField()->lineEdit()->setFocus();
    for (qsizetype i = 1; i < road.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), road[i]);
    }

    // Enter on the second row opens its item in the sheet.
    page->itemRows()[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->itemRows()[1], Qt::Key_Return);
    QCoreApplication::processEvents();
    CostItemSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("۲،۰۰۰"));
}

// Choosing who paid, with the keyboard as with the mouse, shows the payer's
// credit in the sheet's preview at once, before anything else is touched.
TEST_F(EditorPageTest, PayerChosenInTheSheetShowsItsCreditAtOnce)
{
    InvoiceEditorPage *page = openEditor();
    CostItemSheet *sheet = newItem(page, QStringLiteral("۶۰۰"));
    ASSERT_NE(sheet, nullptr);
    QComboBox *payer = sheet->payerBox();
    struct Step {
        const char *name;
        int key;
        const char *creditor; // "" for the building fund
        qint64 credit;
    };
    // Six apartments share 600: u1's own 100 is not part of its credit.
    const Step steps[] = {
        {"first unit", Qt::Key_Down, "u1", 500},
        {"the double record", Qt::Key_Down, "u2", 400},
        {"back to the first unit", Qt::Key_Up, "u1", 500},
        {"back to the fund", Qt::Key_Up, "", 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        payer->setFocus();
        QTest::keyClick(payer, Qt::Key(s.key));
        const SharePreview preview = sheet->sharesPreview()->preview();
        qint64 credits = 0;
        for (const SharePreviewRow &row : preview.rows) {
            credits += row.credit;
            if (row.unit.id == QLatin1String(s.creditor))
                EXPECT_EQ(row.credit, s.credit);
        }
        EXPECT_EQ(credits, s.credit);
        // The others owe the payer exactly its credit; with the fund paying, all of it.
        EXPECT_EQ(preview.totalDue, s.credit == 0 ? 600 : s.credit);
    }
}

// Bad amounts get the field's message; nothing reaches the editor.
TEST_F(EditorPageTest, SheetRefusesWhatIsNotAnAmountOrHasNobodyToPay)
{
    InvoiceEditorPage *page = openEditor();
    struct Case {
        const char *typed;
        qint64 amount; // 0: refused
    };
    const Case cases[] = {
        {"", 0},           {"۰", 0},        {"   ", 0}, {"12345678901234567890", 0}, // beyond 64 bits
        {"-", 0},          {"-۲۵۰", 250},   // the minus is not typed in
        {"۱ ۲۳۴", 1234},   {"٣٤٥", 345},    // Arabic-Indic digits
        {"۱۲،۵۰۰", 12500}, {"1,250", 1250}, // separators typed in
        {"12.5", 125},                      // no fractions of a Toman
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        CostItemSheet *sheet = newItem(page, QString::fromUtf8(c.typed));
        ASSERT_NE(sheet, nullptr);
        press(sheet->confirmButton());
        if (c.amount == 0) {
            EXPECT_EQ(sheet->amountField()->error(), QStringLiteral("مبلغ الزامی است"));
            EXPECT_EQ(openSheet(), sheet);
            Overlay::closeTop();
            QCoreApplication::processEvents();
        } else {
            EXPECT_EQ(openSheet(), nullptr);
            EXPECT_EQ(page->state().items().last().amount, c.amount);
        }
    }
    const qsizetype kept = page->state().items().size();

    // Nobody included.
    CostItemSheet *sheet = newItem(page, QStringLiteral("۱۰۲"));
    EXPECT_EQ(sheet->toggleAllButton()->text(), QStringLiteral("هیچ‌کدام"));
    press(sheet->toggleAllButton());
    EXPECT_EQ(sheet->toggleAllButton()->text(), QStringLiteral("همه"));
    press(sheet->confirmButton());
    EXPECT_EQ(lastSnack(), QStringLiteral("حداقل یک واحد باید مشمول هزینه باشد."));
    EXPECT_EQ(openSheet(), sheet);

    // A manual split with every weight empty.
    press(sheet->toggleAllButton());
    press(named<IconChip>(sheet, "method:custom"));
    press(sheet->confirmButton());
    EXPECT_EQ(lastSnack(), QStringLiteral("در سهم دستی، مبلغ/وزن حداقل یک واحد باید بیشتر از صفر باشد."));
    // The equal fill gives each included unit its part (the rest is not handed out).
    press(sheet->fillEquallyButton());
    EXPECT_EQ(sheet->weightField("u1")->text(), QStringLiteral("۲۰"));
    EXPECT_EQ(sheet->weightSum()->plainText(), QStringLiteral("جمع: ۱۰۰ / ۱۰۲"));
    EXPECT_NE(sheet->weightSum()->effectiveColor(), status::kSettled);
    Overlay::closeTop();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().items().size(), kept);
    EXPECT_TRUE(store->invoices().isEmpty());
}

TEST_F(EditorPageTest, SaveChecksTitleAndItemsAndShowsTheStoresRefusalInRed)
{
    // The snackbars are looked at while they show (their colour, their place): at their
    // own time, which a loaded machine cannot outrun as it can the shortened one.
    Messenger::instance()->setTimeScaleForTesting(1.0);
    InvoiceEditorPage *page = openEditor();
    shell_test::typeInto(page->titleField()->lineEdit(), QStringLiteral("   "));
    press(page->saveButton());
    EXPECT_EQ(lastSnack(), editor_texts::kTitleMissing);
    EXPECT_FALSE(Messenger::instance()->current()->background.has_value());
    // The message floats above the bar: the save button stays free to press again.
    {
        const Messenger *m = Messenger::instance();
        ASSERT_NE(m->currentWidget(), nullptr);
        const QRect bar(page->bottomBar()->mapTo(m->host(), QPoint(0, 0)), page->bottomBar()->size());
        EXPECT_FALSE(m->currentWidget()->geometry().intersects(bar));
        EXPECT_LE(m->currentWidget()->geometry().bottom(), bar.top());
    }
    shell_test::typeInto(page->titleField()->lineEdit(), QStringLiteral(" قبض آبان "));
    press(page->saveButton());
    Messenger::instance()->closeAll();
    press(page->saveButton());
    EXPECT_EQ(lastSnack(), editor_texts::kNoItems);
    EXPECT_TRUE(page->saveButton()->isEnabled());

    press(newItem(page, QStringLiteral("۱۰۰۰"))->confirmButton());
    ASSERT_EQ(
        sqlite3_exec(
            db->handle(),
            "CREATE TRIGGER refuse BEFORE INSERT ON invoices BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    Messenger::instance()->closeAll();
    press(page->saveButton());
    ASSERT_NE(Messenger::instance()->current(), nullptr);
    EXPECT_TRUE(lastSnack().startsWith(QStringLiteral("ذخیره فاکتور ناموفق بود: ")))
        << lastSnack().toStdString();
    EXPECT_EQ(Messenger::instance()->current()->background, kDangerColor);
    EXPECT_TRUE(store->invoices().isEmpty());
    EXPECT_EQ(window->navigator().top(), page);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(page->state().items().size(), 1);

    ASSERT_EQ(sqlite3_exec(db->handle(), "DROP TRIGGER refuse;", nullptr, nullptr, nullptr), SQLITE_OK);
    press(page->saveButton());
    ASSERT_EQ(store->invoices().size(), 1);
    EXPECT_EQ(store->invoices()[0].title, QStringLiteral("قبض آبان"));
}

// Saving from the keyboard: a refused save keeps the focus on the save button,
// so the next key press saves again rather than acting on some other button (a
// row's remove).
TEST_F(EditorPageTest, RefusedSaveFromTheKeyboardKeepsTheFocusOnSave)
{
    InvoiceEditorPage *page = openEditor();
    press(newItem(page, QStringLiteral("۱۰۰۰"))->confirmButton());
    press(newItem(page, QStringLiteral("۲۰۰۰"))->confirmButton());
    struct Case {
        const char *name;
        QString title;
        bool refusedByStore;
        QString message;
    };
    const Case cases[] = {
        {"empty title", QString(), false, editor_texts::kTitleMissing},
        {"the database refuses", QStringLiteral("قبض"), true, editor_texts::kSaveFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page->titleField()->setText(c.title);
        if (c.refusedByStore)
            ASSERT_EQ(sqlite3_exec(db->handle(),
                                   "CREATE TRIGGER refuse BEFORE INSERT ON invoices BEGIN "
                                   "SELECT RAISE(ABORT, 'disk full'); END;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        page->saveButton()->setFocus(Qt::TabFocusReason);
        for (int round = 0; round < 2; ++round) {
            Messenger::instance()->closeAll();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCoreApplication::processEvents();
            EXPECT_TRUE(lastSnack().startsWith(c.message)) << lastSnack().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), page->saveButton());
            EXPECT_EQ(page->state().items().size(), 2);
        }
        if (c.refusedByStore)
            ASSERT_EQ(sqlite3_exec(db->handle(), "DROP TRIGGER refuse;", nullptr, nullptr, nullptr),
                      SQLITE_OK);
    }
    EXPECT_TRUE(store->invoices().isEmpty());
}

// Reopen, change an amount, save again: payments of units that still share stay.
TEST_F(EditorPageTest, EditingKeepsIdsStatusAndPaymentsOfUnitsThatStillShare)
{
    const Invoice inv = addInvoice("i1", jalali(1403, 7, 10),
                                   {makeItem("water", 1000, SplitMethod::perUnit, allUnits),
                                    makeItem("lift", 400, SplitMethod::perUnit, {"u1", "u2"})});
    toggleUnitPaid(*store, "i1", "u1");
    store->setInvoiceStatus("i1", InvoiceStatus::settled);
    const QString waterId = itemsOfInvoice(*store, "i1")[0].id;

    InvoiceEditorPage *page = openEditor(*store->invoice("i1"));
    EXPECT_EQ(page->title(), QStringLiteral("ویرایش فاکتور"));
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("ذخیره تغییرات"));
    EXPECT_EQ(page->titleField()->text(), inv.title);
    ASSERT_EQ(page->itemRows().size(), 2);

    // The lift item now leaves unit 1 out; the water bill grows.
    shell_test::click(page->itemRows()[1]);
    QCoreApplication::processEvents();
    CostItemSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    press(named<QAbstractButton>(sheet, "unit:u1"));
    press(sheet->confirmButton());
    shell_test::click(page->itemRows()[0]);
    QCoreApplication::processEvents();
    sheet = openSheet();
    shell_test::typeInto(sheet->amountField()->lineEdit(), QStringLiteral("۰"));
    press(sheet->confirmButton());
    const SharePreview preview = page->sharesPreview()->preview();
    // Nothing is written before the save.
    EXPECT_EQ(invoiceTotal(*store, "i1"), 1400);

    press(page->saveButton());
    const Invoice *saved = store->invoice("i1");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->status, InvoiceStatus::settled);
    EXPECT_EQ(saved->createdAt, inv.createdAt);
    EXPECT_EQ(itemsOfInvoice(*store, "i1")[0].id, waterId);
    EXPECT_EQ(invoiceTotal(*store, "i1"), 10000 + 400);
    for (const SharePreviewRow &row : preview.rows)
        EXPECT_EQ(unitShare(*store, "i1", row.unit.id), row.due);
    EXPECT_TRUE(isUnitPaid(*store, "i1", "u1"));
}

TEST_F(EditorPageTest, SubUnitChipsOfAMultiApartmentRecordChangeItsWeight)
{
    InvoiceEditorPage *page = openEditor();
    CostItemSheet *sheet = newItem(page, QStringLiteral("۶۰۰"));
    ASSERT_TRUE(sheet->subsetSection()->isVisibleTo(sheet));
    UnitSubsetSelector *selector = sheet->subsetSelector("u2");
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->chips().size(), 2);
    EXPECT_EQ(selector->header()->plainText(), QStringLiteral("همه ۲ واحد"));
    press(selector->chips()[1]);
    EXPECT_EQ(selector->header()->plainText(), QStringLiteral("۱ از ۲ واحد"));
    // The last chip that is on stays on.
    press(selector->chips()[0]);
    EXPECT_EQ(selector->header()->plainText(), QStringLiteral("۱ از ۲ واحد"));
    // Another method hides the section but keeps the choice on the item.
    press(named<IconChip>(sheet, "method:perResidents"));
    EXPECT_FALSE(sheet->subsetSection()->isVisibleTo(sheet));
    press(named<IconChip>(sheet, "method:perUnit"));
    press(sheet->confirmButton());
    const InvoiceItem &item = page->state().items()[0];
    EXPECT_EQ(item.unitSubsets.value("u2"), QStringList{QStringLiteral("2")});
    EXPECT_TRUE(page->itemRows()[0]
                    ->findChild<TextLabel *>("itemSummary")
                    ->plainText()
                    .endsWith(QStringLiteral(" (انتخاب جزئی)")));
    // Five records of weight one each: 600 / 5.
    for (const SharePreviewRow &row : page->sharesPreview()->preview().rows)
        EXPECT_EQ(row.due, 120);
}

TEST_F(EditorPageTest, TemplatesFillTheEditorAndCanBeDeleted)
{
    InvoiceEditorPage *page = openEditor();
    EXPECT_FALSE(page->templateButton()->isVisibleTo(page));
    addInvoice("src", jalali(1403, 5, 10), {makeItem("water", 1000, SplitMethod::perUnit, allUnits)});
    store->saveInvoiceAsTemplate("src", QStringLiteral("هزینه‌های مرداد"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->templateButton()->isVisibleTo(page));

    page->state().date = jalali(1403, 7, 5);
    press(page->templateButton());
    Overlay *sheet = Overlay::top();
    ASSERT_NE(sheet, nullptr);
    QList<QWidget *> rows;
    for (QWidget *w : sheet->findChildren<QWidget *>("templateRow"))
        rows.append(w);
    ASSERT_EQ(rows.size(), 1);
    shell_test::click(rows[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(Overlay::top(), nullptr);
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("هزینه‌های مهر"));
    ASSERT_EQ(page->state().items().size(), 1);
    EXPECT_EQ(page->state().items()[0].invoiceId, page->state().invoiceId());

    // Deleting asks first; confirming closes the sheet and the button goes.
    press(page->templateButton());
    press(Overlay::top()->findChild<QToolButton *>("deleteTemplateButton"));
    press(shell_test::overlayButton("cancelButton"));
    EXPECT_EQ(store->templatesByBuilding("b1").size(), 1);
    ASSERT_NE(Overlay::top(), nullptr);
    press(Overlay::top()->findChild<QToolButton *>("deleteTemplateButton"));
    press(shell_test::overlayButton("confirmButton"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->templatesByBuilding("b1").isEmpty());
    EXPECT_EQ(Overlay::top(), nullptr);
    EXPECT_FALSE(page->templateButton()->isVisibleTo(page));
    EXPECT_EQ(page->state().items().size(), 1);
}

TEST_F(EditorPageTest, NewInvoiceOpensOnlyForABuildingWithUnits)
{
    store->saveBuilding(fx::building("empty"), true);
    openNewInvoice(window.get(), *store, "empty");
    EXPECT_EQ(lastSnack(), QStringLiteral("ابتدا واحدهای این آپارتمان را ثبت کنید."));
    EXPECT_EQ(qobject_cast<InvoiceEditorPage *>(window->navigator().top()), nullptr);
    window->navigator().popToRoot();

    openNewInvoice(window.get(), *store, "b1");
    QCoreApplication::processEvents();
    auto *page = qobject_cast<InvoiceEditorPage *>(window->navigator().top());
    ASSERT_NE(page, nullptr);
    shell_test::typeInto(page->titleField()->lineEdit(), QStringLiteral("قبض"));
    press(newItem(page, QStringLiteral("۱۰۰۰"))->confirmButton());
    const QString id = page->state().invoiceId();
    press(page->saveButton());
    EXPECT_NE(store->invoice(id), nullptr);
    // The saved new invoice opens its own page in place of the editor.
    auto *detail = qobject_cast<InvoiceDetailPage *>(window->navigator().top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->invoiceId(), id);
    EXPECT_EQ(window->navigator().depth(), 2);
}

// The focused widget of the building page goes (a card rebuilt after a store
// change, such as saving a template from its actions): Ctrl+N still opens a new
// invoice, without a click into the page first.
TEST_F(EditorPageTest, CtrlNOpensTheEditorAfterTheFocusedWidgetIsGone)
{
    openBuildingPage(*store, "b1");
    QCoreApplication::processEvents();
    auto *building = qobject_cast<BuildingPage *>(window->navigator().top());
    ASSERT_NE(building, nullptr);
    auto *focused = new QPushButton(QStringLiteral("x"), building);
    focused->show();
    focused->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focused);
    delete focused;
    QCoreApplication::processEvents();
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_NE(qobject_cast<InvoiceEditorPage *>(window->navigator().top()), nullptr);

    // With a sheet open the page behind does not take the focus away from it.
    window->navigator().pop();
    QCoreApplication::processEvents();
    ASSERT_EQ(window->navigator().top(), building);
    InvoiceEditorPage *page = openEditor();
    shell_test::click(page->addItemButton());
    QCoreApplication::processEvents();
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_TRUE(openSheet()->isAncestorOf(QApplication::focusWidget()));
}

// ---- pictures ----

class EditorPictures : public InvoiceTest {};

TEST_F(EditorPictures, EditorSheetsAndPreviewInEveryLook)
{
    ravelto::Unit big = makeUnit("u6", "7", 3, 90);
    big.name = QStringLiteral(
        "خانواده‌ی بسیار پرجمعیت با نامی بلند که در دو خط جا می‌شود");
    big.unitCount = 4;
    big.unitNumber = QString();
    store->saveUnit(big, true);
    InvoiceItem water = makeItem("w", 500000, SplitMethod::perUnit, allUnits);
    water.category = QStringLiteral("water");
    water.title = QStringLiteral("قبض آب مهر");
    InvoiceItem repair = makeItem("r", 300000, SplitMethod::perUnit, {"u2", "u3", "u4"});
    repair.category = QStringLiteral("repairs");
    repair.title = QStringLiteral("تعمیر پمپ آب");
    repair.payerUnitId = QStringLiteral("u1");
    InvoiceItem charge = makeItem("c", 1000000, SplitMethod::perArea, allUnits);
    charge.category = QStringLiteral("charge");
    charge.title = QString();
    charge.responsible = ItemResponsible::owner;
    addInvoice("i1", jalali(1403, 7, 10), {water, repair, charge});
    store->saveInvoiceAsTemplate("i1", QStringLiteral("هزینه‌های ماهانه مهر"));
    const Invoice inv = *store->invoice("i1");

    shell_test::savePagePictures("invoices", "editor-new",
                                 [&] { return new InvoiceEditorPage(*store, "b1"); });
    shell_test::savePagePictures(
        "invoices", "editor-edit", [&] { return new InvoiceEditorPage(*store, "b1", inv); },
        [](QWidget *page) {
            auto *editor = static_cast<InvoiceEditorPage *>(page);
            editor->scrollArea()->verticalScrollBar()->setValue(editor->previewHeader()->y() - 200);
        });
    shell_test::savePagePictures(
        "invoices", "cost-item-custom", [&] { return new InvoiceEditorPage(*store, "b1", inv); },
        [](QWidget *page) {
            auto *editor = static_cast<InvoiceEditorPage *>(page);
            editor->editItem(1);
            QCoreApplication::processEvents();
            CostItemSheet *sheet = openSheet();
            sheet->state().splitMethod = SplitMethod::custom;
            sheet->state().setWeight("u2", 100000);
            sheet->sync();
            sheet->scrollArea()->verticalScrollBar()->setValue(sheet->customSection()->y() - 300);
        });
    shell_test::savePagePictures(
        "invoices", "cost-item-preview", [&] { return new InvoiceEditorPage(*store, "b1", inv); },
        [](QWidget *page) {
            static_cast<InvoiceEditorPage *>(page)->editItem(1);
            QCoreApplication::processEvents();
            CostItemSheet *sheet = openSheet();
            shell_test::typeInto(sheet->amountField()->lineEdit(), QStringLiteral("۰"));
            sheet->scrollArea()->verticalScrollBar()->setValue(sheet->sharesPreview()->y() - 120);
        });
    shell_test::savePagePictures(
        "invoices", "cost-item-new", [&] { return new InvoiceEditorPage(*store, "b1"); },
        [](QWidget *page) {
            static_cast<InvoiceEditorPage *>(page)->addItem();
            QCoreApplication::processEvents();
            shell_test::typeInto(openSheet()->amountField()->lineEdit(), QStringLiteral("۲۵۰۰۰۰"));
        });
    shell_test::savePagePictures(
        "invoices", "cost-item-subsets", [&] { return new InvoiceEditorPage(*store, "b1"); },
        [](QWidget *page) {
            static_cast<InvoiceEditorPage *>(page)->addItem();
            QCoreApplication::processEvents();
            CostItemSheet *sheet = openSheet();
            sheet->scrollArea()->verticalScrollBar()->setValue(100000);
        });
    shell_test::savePagePictures(
        "invoices", "templates", [&] { return new InvoiceEditorPage(*store, "b1"); },
        [](QWidget *page) { static_cast<InvoiceEditorPage *>(page)->pickTemplate(); });
}
