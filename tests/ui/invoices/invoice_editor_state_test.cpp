// The invoice editor's working invoice: what the preview promises is what the
// save stores, the save's checks, edits that keep payments, and templates.
#include "core/jalali.h"
#include "invoices/invoice_editor_state.h"
#include "invoices/share_preview.h"
#include "ui/invoices/invoice_fixture.h"

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// The name goes to SCOPED_TRACE, so a failure inside a loop over the cases says which item caused
// it.
struct SplitCase {
    const char *name;
    InvoiceItem item;
};

// One item of every kind the editor can make: each split method, payers inside
// and outside the item, a sub-unit selection, manual amounts and weights, and
// items that give nobody a share.
QList<SplitCase> splitCases()
{
    // Sets the fields each case needs and leaves payer, weights and subsets at their defaults for
    // the case to fill in. Each item gets its own newId() because all of them are also saved
    // together on one invoice, where a repeated id makes the save fail.
    auto item = [](qint64 amount, SplitMethod m, QStringList units) {
        InvoiceItem it;
        it.id = newId();
        it.title = QStringLiteral("هزینه");
        it.amount = amount;
        it.splitMethod = m;
        it.includedUnitIds = units;
        return it;
    };
    // The order is part of the contract: ItemsWithoutSharesCreditNobodyAndAreNamed expects the two
    // shareless items at indexes 8 and 9. That test also needs u2 and u4 to pay for nothing else,
    // so a new case belongs at the end, with another payer.
    QList<SplitCase> cases;
    const QStringList all{"u1", "u2", "u3", "u4", "u5"};
    // 1,000,003 does not divide evenly: it leaves 3 over five unit records and 1 over six
    // apartments (u2 is a double record). The preview and the save must therefore place the
    // remainder on the same units.
    cases.append({"water per unit", item(1'000'003, SplitMethod::perUnit, all)});
    InvoiceItem subset = item(900'000, SplitMethod::perUnit, all);
    // u2 stays in includedUnitIds; the subset narrows it to apartment 3 of its two.
    subset.unitSubsets.insert("u2", {"3"});
    cases.append({"per unit, one apartment of the double record", subset});
    InvoiceItem repair = item(2'500'000, SplitMethod::perUnit, all);
    repair.payerUnitId = "u3";
    cases.append({"repair paid by a unit that shares it", repair});
    InvoiceItem outside = item(700'001, SplitMethod::perUnit, {"u1", "u2"});
    // u5 pays but is not in the included list, so its row has to exist for the credit alone,
    // without a due from this item.
    outside.payerUnitId = "u5";
    cases.append({"paid by a unit left out of it", outside});
    cases.append({"cleaning by residents", item(1'200'000, SplitMethod::perResidents, all)});
    cases.append({"charge by area, one area missing", item(3'333'333, SplitMethod::perArea, all)});
    InvoiceItem manual = item(1'000'000, SplitMethod::custom, all);
    // 400,000 + 350,000 + 250,000 equals the amount exactly. u3 and u5 are included but have no
    // weight entry, which covers a missing key as well.
    manual.customWeights = {{"u1", 400'000}, {"u2", 350'000}, {"u4", 250'000}};
    cases.append({"manual amounts that add up", manual});
    InvoiceItem weights = item(999'999, SplitMethod::custom, {"u1", "u3", "u5"});
    // Here the weights sum to 7, far from the amount, so they can only work as proportions.
    // 999,999 / 7 is 142,857 exactly, which gives 142,857, 285,714 and 571,428 without a
    // remainder.
    weights.customWeights = {{"u1", 1}, {"u3", 2}, {"u5", 4}};
    weights.payerUnitId = "u1";
    cases.append({"manual weights, paid by one of them", weights});
    // The weights map stays empty, so every included unit counts as 0 and there is nothing to
    // divide by.
    InvoiceItem zero = item(500'000, SplitMethod::custom, all);
    zero.payerUnitId = "u4";
    cases.append({"manual with every weight 0, paid by a unit", zero});
    InvoiceItem nobody = item(500'000, SplitMethod::perUnit, {});
    nobody.payerUnitId = "u2";
    cases.append({"no unit included, paid by a unit", nobody});
    return cases;
}

} // namespace

// Runs the editor against the fixture's store and building b1. Tests save through submit() and
// then read the store back, so they cover the path from entered items to stored shares.
class EditorTest : public InvoiceTest {
protected:
    // Saves a new invoice made of the items through the editor.
    Invoice saveNew(const QList<InvoiceItem> &items,
                    const QString &title = QStringLiteral("هزینه‌های مهر"))
    {
        InvoiceEditorState editor(*store, "b1");
        editor.title = title;
        for (const InvoiceItem &item : items)
            editor.addItem(item);
        // submit() refuses a blank title or an empty item list, so callers must pass at least one
        // item, and a title if they replace the default.
        const SubmitOutcome out = editor.submit(*store);
        // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
        // function that returns an Invoice. After a failed save, value_or hands back a blank
        // invoice instead of reading an empty optional.
        EXPECT_EQ(out.kind, SubmitOutcome::saved) << out.message.toStdString();
        return out.invoice.value_or(Invoice{});
    }

    // Every unit's stored share and credit equal the preview's due and credit.
    void expectStoredEqualsPreview(const Invoice &invoice, const QList<InvoiceItem> &items)
    {
        // The preview is computed here from the given items, independently of the shares the save
        // wrote, and then compared unit by unit. Only the id of the invoice is used, so an older
        // copy of it is fine.
        const SharePreview preview = computeSharePreview(items, units);
        QHash<QString, SharePreviewRow> rows;
        for (const SharePreviewRow &row : preview.rows)
            rows.insert(row.unit.id, row);
        qint64 storedSum = 0;
        for (const Unit &unit : units) {
            const qint64 share = unitShare(*store, invoice.id, unit.id);
            storedSum += share;
            EXPECT_EQ(share, rows.value(unit.id).due) << unit.id.toStdString();
            EXPECT_EQ(unitCredit(*store, invoice.id, unit.id), rows.value(unit.id).credit)
                << unit.id.toStdString();
        }
        // The loop visits only the fixture's units. Comparing the sums also catches a due that the
        // preview gives to a row outside them.
        EXPECT_EQ(storedSum, preview.totalDue);
    }
};

TEST_F(EditorTest, PreviewEqualsStoredSharesForEverySplit)
{
    for (const SplitCase &c : splitCases()) {
        SCOPED_TRACE(c.name);
        const Invoice invoice = saveNew({c.item});
        // The items are read back from the store rather than taken from c.item, so a field that
        // storage changed would show up as a difference between preview and shares.
        expectStoredEqualsPreview(invoice, itemsOfInvoice(*store, invoice.id));
    }
    // And all of them on one invoice.
    QList<InvoiceItem> items;
    // splitCases() builds new items with new ids on each call, so these do not collide with the
    // items the loop above has already stored.
    for (const SplitCase &c : splitCases())
        items.append(c.item);
    const Invoice invoice = saveNew(items);
    expectStoredEqualsPreview(invoice, itemsOfInvoice(*store, invoice.id));
}

TEST_F(EditorTest, ItemsWithoutSharesCreditNobodyAndAreNamed)
{
    QList<InvoiceItem> items;
    for (const SplitCase &c : splitCases())
        items.append(c.item);
    const SharePreview preview = computeSharePreview(items, units);
    // Indexes count from 0: 8 is the item with every weight 0, 9 the one with no unit included.
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    ASSERT_EQ(preview.itemsWithoutShares, (QList<qsizetype>{8, 9}));
    // u2 paid the item nobody shares: it is owed nothing for it.
    for (const SharePreviewRow &row : preview.rows) {
        // u4 paid the zero-weight item and u2 the one without units, 500,000 each. Neither pays
        // for any other item, so 0 is their whole credit and a wrongly credited item would show up
        // as 500,000.
        if (row.unit.id == "u2" || row.unit.id == "u4") {
            EXPECT_EQ(row.credit, 0) << row.unit.id.toStdString();
        }
    }
    EXPECT_EQ(itemWithoutSharesText(items[9]), QStringLiteral("«هزینه»: هیچ واحدی سهمی ندارد."));
}

TEST_F(EditorTest, ChecksRefuseAndSaveNothing)
{
    struct Case {
        const char *name;
        QString title;
        bool withItem;
        QString message;
    };
    const Case cases[] = {
        {"empty title", "", true, editor_texts::kTitleMissing},
        {"title of spaces", "   \t ", true, editor_texts::kTitleMissing},
        {"no items", "قبض آب", false, editor_texts::kNoItems},
        {"both: the title is asked first", "", false, editor_texts::kTitleMissing},
    };
    // Pins the wording itself. The cases below compare against the constant, so they would still
    // pass if its text changed.
    EXPECT_EQ(
        editor_texts::kTitleMissing,
        QStringLiteral("عنوان فاکتور را وارد کنید. مثلاً: «هزینه‌های "
                       "مرداد»"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceEditorState editor(*store, "b1");
        editor.title = c.title;
        if (c.withItem)
            editor.addItem(makeItem("a", 1000, SplitMethod::perUnit, allUnits));
        // Read just before submit(), so an unchanged revision afterwards shows that the refused
        // save did not touch the store. The checks below then look at both the store's list and
        // the database table.
        const quint64 revision = store->revision();
        const SubmitOutcome out = editor.submit(*store);
        EXPECT_EQ(out.kind, SubmitOutcome::invalid);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(store->revision(), revision);
        EXPECT_TRUE(store->invoices().isEmpty());
        EXPECT_EQ(countRows("invoices"), 0);
    }
}

TEST_F(EditorTest, NewInvoiceIsOpenActiveTrimmedAndItsItemsCarryItsId)
{
    // Must be set before the editor is built, because a new editor takes its date from the clock
    // at construction.
    clock = 1'720'000'000'000;
    InvoiceEditorState editor(*store, "b1");
    EXPECT_TRUE(editor.isNew());
    EXPECT_EQ(editor.date, clock);
    editor.title = "  هزینه‌های تیر  ";
    editor.note = "\n یادداشت \n";
    editor.addItem(makeItem("a", 1000, SplitMethod::perUnit, allUnits));
    // The invoice id exists before the first save, and addItem stamps it on the item, replacing
    // whatever the item carried.
    EXPECT_EQ(editor.items()[0].invoiceId, editor.invoiceId());
    const SubmitOutcome out = editor.submit(*store);
    ASSERT_EQ(out.kind, SubmitOutcome::saved);
    const Invoice *stored = store->invoiceIncludingPending(editor.invoiceId());
    // Fatal on purpose: the lines below dereference the pointer.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "هزینه‌های تیر");
    EXPECT_EQ(stored->note, "یادداشت");
    EXPECT_EQ(stored->status, InvoiceStatus::open);
    EXPECT_TRUE(stored->active);
    EXPECT_EQ(stored->createdAt, clock);
    EXPECT_EQ(stored->sortOrder, 0);
    EXPECT_EQ(itemsOfInvoice(*store, stored->id)[0].id, "a");
}

TEST_F(EditorTest, UnchangedEditKeepsEverythingButTheManualPlace)
{
    const Invoice first = saveNew({makeItem("a", 1000, SplitMethod::perUnit, allUnits)});
    // Gives the second invoice a later date, which by date alone puts it above the first.
    clock += 10;
    const Invoice second = saveNew({makeItem("b", 1000, SplitMethod::perUnit, allUnits)});
    store->setInvoiceStatus(first.id, InvoiceStatus::settled);
    store->setInvoiceActive(first.id, false);
    // Moved by hand to the top, first above the newer second.
    store->reorderInvoices({first.id, second.id});
    // Confirms that the manual order took effect. Without it, the last check could pass even if
    // the edit had moved nothing.
    ASSERT_EQ(store->invoices().first().id, first.id);

    // A copy, not the pointer, because submit() replaces the stored invoice and the old values are
    // needed for comparison.
    const Invoice before = *store->invoiceIncludingPending(first.id);
    InvoiceEditorState editor(*store, "b1", before);
    EXPECT_FALSE(editor.isNew());
    const SubmitOutcome out = editor.submit(*store);
    ASSERT_EQ(out.kind, SubmitOutcome::saved);
    const Invoice after = *store->invoiceIncludingPending(first.id);
    EXPECT_EQ(after.status, InvoiceStatus::settled);
    EXPECT_FALSE(after.active);
    EXPECT_EQ(after.createdAt, before.createdAt);
    // 0 is also what a new invoice gets, so the manual place is gone and the date decides the
    // order again.
    EXPECT_EQ(after.sortOrder, 0);
    EXPECT_EQ(itemsOfInvoice(*store, first.id)[0].id, "a");
    // Back at the place its date gives it: below the newer invoice.
    EXPECT_EQ(store->invoices().first().id, second.id);
}

TEST_F(EditorTest, EditingKeepsPaymentsOfUnitsThatStillHaveAShare)
{
    const Invoice invoice = saveNew({makeItem("water", 500'000, SplitMethod::perUnit, allUnits)});
    // Three situations to carry through the edit: u1 paid in full, u2 with 40,000 paid in part,
    // and u3 paid in full but about to lose its share.
    toggleUnitPaid(*store, invoice.id, "u1");
    addPartialPayment(*store, invoice.id, "u2", 40'000);
    toggleUnitPaid(*store, invoice.id, "u3");
    const UnitPayment paid = *paymentOf(*store, invoice.id, "u1");
    const UnitPayment partial = *paymentOf(*store, invoice.id, "u2");

    // Reopen, change the amount and leave u3 out.
    InvoiceEditorState editor(*store, "b1", *store->invoiceIncludingPending(invoice.id));
    ASSERT_EQ(editor.items().size(), 1);
    InvoiceItem changed = editor.items()[0];
    changed.amount = 800'000;
    // Without a share u3 has nothing to pay, so saving drops its payment as well, even though it
    // was marked paid.
    changed.includedUnitIds.removeAll("u3");
    ASSERT_TRUE(editor.replaceItem(0, changed));
    ASSERT_EQ(editor.submit(*store).kind, SubmitOutcome::saved);

    // Compares the whole record with the copy taken before the edit. An empty optional does not
    // equal a value, so this also fails if the payment was removed.
    EXPECT_EQ(paymentOf(*store, invoice.id, "u1"), paid);
    EXPECT_EQ(paymentOf(*store, invoice.id, "u2"), partial);
    EXPECT_FALSE(paymentOf(*store, invoice.id, "u3").has_value());
    EXPECT_EQ(unitShare(*store, invoice.id, "u3"), 0);
    // u1 is still marked paid; its share grew with the amount.
    EXPECT_TRUE(isUnitPaid(*store, invoice.id, "u1"));
    expectStoredEqualsPreview(invoice, itemsOfInvoice(*store, invoice.id));
}

TEST_F(EditorTest, LeavingWithoutSavingLeavesTheStoreAlone)
{
    const Invoice invoice = saveNew({makeItem("a", 1000, SplitMethod::perUnit, allUnits)});
    const QList<InvoiceItem> storedItems = itemsOfInvoice(*store, invoice.id);
    const QList<ItemShare> storedShares = sharesOfInvoice(*store, invoice.id);
    {
        // The inner block destroys the editor before the checks, so they also cover a write on
        // destruction. Replacing, removing and adding all work on the editor's own list until
        // submit().
        InvoiceEditorState editor(*store, "b1", invoice);
        InvoiceItem copy = editor.items()[0];
        copy.amount = 5;
        copy.includedUnitIds.clear();
        editor.replaceItem(0, copy);
        editor.removeItem(0);
        editor.addItem(makeItem("b", 9, SplitMethod::perArea, {"u1"}));
    }
    EXPECT_EQ(itemsOfInvoice(*store, invoice.id), storedItems);
    EXPECT_EQ(sharesOfInvoice(*store, invoice.id), storedShares);
}

TEST_F(EditorTest, FailedSaveReportsAndKeepsWhatWasEntered)
{
    InvoiceEditorState editor(*store, "b1");
    editor.title = "قبض";
    // Two items under one id: the database refuses the second.
    editor.addItem(makeItem("same", 1000, SplitMethod::perUnit, allUnits));
    // addItem accepts the repeated id; the clash only comes to light when the save reaches the
    // database.
    editor.addItem(makeItem("same", 2000, SplitMethod::perUnit, allUnits));
    const SubmitOutcome out = editor.submit(*store);
    EXPECT_EQ(out.kind, SubmitOutcome::failed);
    EXPECT_TRUE(out.message.startsWith(QStringLiteral("ذخیره فاکتور ناموفق بود: ")))
        << out.message.toStdString();
    // Longer than the fixed text, so a reason follows the prefix.
    EXPECT_GT(out.message.size(), editor_texts::kSaveFailed.size());
    // The first item was acceptable by itself, yet no invoice remains: the save is all or nothing,
    // in the store's list and in the database.
    EXPECT_TRUE(store->invoices().isEmpty());
    EXPECT_EQ(countRows("invoices"), 0);
    // The editor keeps both items and the title, so the user can correct the entry and submit
    // again.
    EXPECT_EQ(editor.items().size(), 2);
    EXPECT_EQ(editor.title, "قبض");
}

TEST_F(EditorTest, TotalCountsEveryItemAndDoesNotWrap)
{
    InvoiceEditorState editor(*store, "b1");
    EXPECT_EQ(editor.total(), 0);
    InvoiceItem paidByUnit = makeItem("a", 300, SplitMethod::perUnit, allUnits);
    // An item paid by a unit still counts in full: 300 + 700 gives 1000.
    paidByUnit.payerUnitId = "u1";
    editor.addItem(paidByUnit);
    editor.addItem(makeItem("b", 700, SplitMethod::perUnit, allUnits));
    EXPECT_EQ(editor.total(), 1000);
    // 1000 plus the largest qint64 would overflow, which is undefined for signed integers. The
    // total stops at the maximum instead.
    editor.addItem(makeItem("c", std::numeric_limits<qint64>::max(), SplitMethod::perUnit, allUnits));
    EXPECT_EQ(editor.total(), std::numeric_limits<qint64>::max());
    EXPECT_TRUE(editor.removeItem(2));
    // The first removal left two items, so index 2 is now past the end. Out-of-range indexes,
    // negative ones included, return false.
    EXPECT_FALSE(editor.removeItem(2));
    EXPECT_FALSE(editor.replaceItem(-1, paidByUnit));
}

TEST_F(EditorTest, SummaryLineNamesMethodOwnerPayerAndUnits)
{
    InvoiceItem item = makeItem("a", 1000, SplitMethod::perArea, {"u1", "u2", "u3"});
    // The count is of unit records, not apartments: u2 holds two apartments but adds one, so the
    // line says ۳.
    EXPECT_EQ(itemSummaryLine(*store, item), "بر اساس متراژ  •  ۳ واحد");
    item.responsible = ItemResponsible::owner;
    item.payerUnitId = "u2";
    item.unitSubsets.insert("u2", {"3"});
    // The parts keep a fixed order: method, owner, payer, unit count. The subset on u2 leaves the
    // count at ۳ and only adds the partial-selection note.
    EXPECT_EQ(itemSummaryLine(*store, item),
              "بر اساس متراژ  •  به عهده مالک  •  پرداخت توسط واحد 2، 3 — ساکن u2  •  ۳ واحد (انتخاب جزئی)");
    // A payer that no longer exists drops only its part.
    item.payerUnitId = "gone";
    item.splitMethod = SplitMethod::custom;
    EXPECT_EQ(itemSummaryLine(*store, item), "سهم دستی  •  به عهده مالک  •  ۳ واحد (انتخاب جزئی)");
}

// ---- templates ----

class TemplateFill : public EditorTest {
protected:
    // Returns the template as the store hands it back; tests should use that copy, since the id is
    // created here.
    InvoiceTemplate addTemplate(const QString &title, const QList<InvoiceItem> &items)
    {
        InvoiceTemplate tpl = fx::tmpl(newId(), "b1", clock);
        tpl.title = title;
        tpl.items = items;
        return store->addInvoiceTemplate(tpl);
    }
    // A date in the Jalali month Mehr 1403.
    static qint64 inMehr() { return QDateTime(fromJalali(1403, 7, 10), QTime(10, 0)).toMSecsSinceEpoch(); }
};

TEST_F(TemplateFill, CopiesItemsLimitedToTheCurrentUnits)
{
    // Mixes units that exist, one that never did ("gone") and u3, which is hidden below. The
    // included list, weights and subsets each hold an entry that must go and one that must stay.
    InvoiceItem water = makeItem("w", 600'000, SplitMethod::custom, {"u1", "gone", "u3", "u5"});
    water.customWeights = {{"u1", 1}, {"gone", 5}, {"u3", 2}};
    water.unitSubsets = {{"gone", {"7"}}, {"u2", {"3"}}};
    water.payerUnitId = "gone";
    water.invoiceId = "";
    const InvoiceTemplate tpl = addTemplate("هزینه‌های مرداد", {water});
    // u3 is being deleted with undo: it no longer counts as a unit of the building.
    store->markPendingDelete("u3");

    InvoiceEditorState editor(*store, "b1");
    // Shows that applying a template replaces the current items rather than adding to them: one
    // item remains afterwards, not two.
    editor.addItem(makeItem("old", 5, SplitMethod::perUnit, allUnits));
    editor.applyTemplate(*store, tpl);
    ASSERT_EQ(editor.items().size(), 1);
    const InvoiceItem &copy = editor.items()[0];
    EXPECT_NE(copy.id, "w");
    EXPECT_EQ(copy.invoiceId, editor.invoiceId());
    EXPECT_EQ(copy.includedUnitIds, (QStringList{"u1", "u5"}));
    // "gone" and u3 lose their weights along with their places. u5 stays included without a
    // weight, because none is made up for it.
    EXPECT_EQ(copy.customWeights, (OrderedMap<qint64>{{"u1", 1}}));
    // Subsets are filtered by whether the unit exists, not by whether the item includes it: u2 is
    // absent from the included list, yet its entry stays.
    EXPECT_EQ(copy.unitSubsets, (OrderedMap<QStringList>{{"u2", {"3"}}}));
    // The payer is not filtered. The summary line leaves out a payer it cannot find, so the stale
    // id does no harm there.
    EXPECT_EQ(copy.payerUnitId, std::optional<QString>("gone"));
    EXPECT_EQ(copy.amount, 600'000);
    EXPECT_EQ(copy.splitMethod, SplitMethod::custom);
    // The template itself is untouched.
    EXPECT_EQ(store->invoiceTemplateIncludingPending(tpl.id)->items[0].includedUnitIds.size(), 4);

    // A second application gives other ids again.
    const QString firstId = copy.id;
    editor.applyTemplate(*store, tpl);
    EXPECT_NE(editor.items()[0].id, firstId);
}

TEST_F(TemplateFill, EmptyTitleTakesTheTemplateTitleInTheInvoiceMonth)
{
    const InvoiceTemplate tpl = addTemplate("هزینه‌های مرداد ساختمان",
                                            {makeItem("w", 1, SplitMethod::perUnit, {"u1"})});
    const InvoiceTemplate plain = addTemplate("شارژ", {makeItem("w", 1, SplitMethod::perUnit, {"u1"})});
    struct Case {
        const char *name;
        QString typed;
        InvoiceTemplate tpl;
        QString expected;
    };
    // The template says مرداد while the invoice is dated in مهر, so only the month name changes
    // and ساختمان after it stays. Blanks count as empty here just as they do in the check on
    // submit.
    const Case cases[] = {
        {"empty title: month moved", "", tpl, "هزینه‌های مهر ساختمان"},
        {"title of blanks counts as empty", "  ", tpl, "هزینه‌های مهر ساختمان"},
        {"a typed title stays", "قبض مهر", tpl, "قبض مهر"},
        {"a title without a month is taken as it is", "", plain, "شارژ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceEditorState editor(*store, "b1");
        // The date must be set before applyTemplate, since the month in the title comes from it.
        editor.date = inMehr();
        editor.title = c.typed;
        editor.note = "n";
        editor.applyTemplate(*store, c.tpl);
        EXPECT_EQ(editor.title, c.expected);
        EXPECT_EQ(editor.date, inMehr());
        EXPECT_EQ(editor.note, "n");
    }
}

TEST_F(TemplateFill, TemplatesOfTheBuildingOnlyInStoreOrder)
{
    const InvoiceTemplate a = addTemplate("الف", {});
    // Separates the two templates in time, so the expected order, older first, does not hang on a
    // tie.
    clock += 5;
    const InvoiceTemplate b = addTemplate("ب", {});
    store->saveBuilding(fx::building("b2"), true);
    // Belongs to b2 and must not appear in the list for b1, which is why the size is 2 and not 3.
    InvoiceTemplate other = fx::tmpl("t-other", "b2");
    store->addInvoiceTemplate(other);
    const QList<InvoiceTemplate> list = templatesOfBuilding(*store, "b1");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, a.id);
    EXPECT_EQ(list[1].id, b.id);
}
