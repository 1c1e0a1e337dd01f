// The invoice actions sheet and its dialogs, document photos and the category editor.
#include "core/format.h"
#include "invoices/category_editor.h"
#include "invoices/document_photos.h"
#include "invoices/invoice_actions.h"
#include "invoices/invoice_detail_page.h"
#include "invoices/invoice_editor_state.h"
#include "invoices/invoice_list.h"
#include "kit/category_style.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "platform/file_picker.h"
#include "ui/invoices/invoice_screens_fixture.h"
#include "ui/shell_test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// Puts an empty page on the navigator as the parent for the sheets and dialogs. A test usually
// creates the invoice with mehr(), opens its sheet with openSheet() and clicks an entry by object
// name with choose(); the result is then read from the store, the messenger or the navigator.
class Actions : public InvoiceScreens {
protected:
    void SetUp() override
    {
        InvoiceScreens::SetUp();
        // Five days after the date that mehr() gives its invoice.
        clock = jalali(1403, 7, 15);
        context = new QWidget;
        window->navigator().push(context);
        settle();
    }
    // One invoice with the id "i" and a single cost of 600, split per unit between u1 and u3. The
    // returned value is a copy and does not follow later changes in the store.
    Invoice mehr()
    {
        return addInvoice("i", jalali(1403, 7, 10), {makeItem("a", 600, SplitMethod::perUnit, {"u1", "u3"})});
    }
    // The sheet works from the invoice it is given, so after a change the tests pass a fresh one
    // from the store.
    void openSheet(const Invoice &inv)
    {
        showInvoiceActionsSheet(context, *store, inv);
        settle();
    }
    void choose(const char *entry)
    {
        auto *e = overlayChild<SheetEntry>(entry);
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
        // line.
        ASSERT_TRUE(e) << entry;
        shell_test::click(e);
        settle();
    }
    QWidget *context = nullptr;
};

// Returns the path so that the call can stand inside an argument list. QImage picks the file
// format from the suffix, so the path needs one that names an image format.
QString writeImage(const QString &path, QColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
    return path;
}

} // namespace

TEST_F(Actions, SheetSettlesReopensAndActivatesAtOnce)
{
    Invoice inv = mehr();
    openSheet(inv);
    // The entry's title names what a click will do, not the present state: an open invoice offers
    // to settle, a settled one to reopen.
    EXPECT_EQ(overlayChild<SheetEntry>("settleEntry")->title(),
              QStringLiteral("علامت «تسویه‌شده»"));
    choose("settleEntry");
    EXPECT_EQ(Overlay::openCount(), 0);
    EXPECT_EQ(store->invoice("i")->status, InvoiceStatus::settled); // units unpaid all the same
    // inv still holds the old status, so the sheet is opened with the invoice as the store has it
    // now.
    openSheet(*store->invoice("i"));
    EXPECT_EQ(overlayChild<SheetEntry>("settleEntry")->title(), QStringLiteral("بازکردن تسویه"));
    choose("settleEntry");
    EXPECT_EQ(store->invoice("i")->status, InvoiceStatus::open);
    openSheet(*store->invoice("i"));
    choose("activeEntry");
    EXPECT_FALSE(store->invoice("i")->active);
    openSheet(*store->invoice("i"));
    EXPECT_EQ(overlayChild<SheetEntry>("activeEntry")->title(), QStringLiteral("فعال کردن"));
    choose("openEntry");
    EXPECT_TRUE(qobject_cast<InvoiceDetailPage *>(window->navigator().top()));
}

TEST_F(Actions, DeleteWithUndoHidesAndBringsBack)
{
    Invoice inv = mehr();
    // A payment is recorded so that both outcomes can be checked on it: undo must keep it, and the
    // final delete must remove its row too.
    toggleUnitPaid(*store, "i", "u1");
    openSheet(inv);
    choose("deleteEntry");
    // At this stage the invoice is only marked: the building's list leaves it out, but its data is
    // still there for the undo.
    EXPECT_TRUE(store->isPendingDelete("i"));
    EXPECT_TRUE(store->invoicesOfBuilding("b1").isEmpty());
    EXPECT_EQ(snack(), QStringLiteral("فاکتور «i» حذف شد."));
    window->messenger().triggerAction();
    settle();
    EXPECT_FALSE(store->isPendingDelete("i"));
    EXPECT_TRUE(isUnitPaid(*store, "i", "u1"));
    openSheet(*store->invoice("i"));
    choose("deleteEntry");
    // Letting the message go without pressing its action is what makes the delete final.
    window->messenger().hideCurrent();
    settle();
    // This lookup also covers invoices waiting for deletion, so an empty result means that the
    // invoice is gone and not merely hidden.
    EXPECT_FALSE(store->invoiceIncludingPending("i"));
    EXPECT_EQ(countRows("unit_payments", "invoiceId = 'i'"), 0);
}

TEST_F(Actions, CopyToNextMonthMovesTitleAndDateEveryUnitUnpaid)
{
    Invoice inv = mehr();
    // The title has to name a month for the copy to move it on: مهر becomes آبان.
    inv.title = QStringLiteral("هزینه‌های مهر");
    saveInvoice(*store, inv, itemsOfInvoice(*store, "i"), false);
    // Both units of the invoice are marked as paid, so the unpaid copy shows that payments are not
    // taken over.
    toggleUnitPaid(*store, "i", "u1");
    toggleUnitPaid(*store, "i", "u3");
    openSheet(*store->invoice("i"));
    choose("copyEntry");
    auto *title = overlayChild<FormField>("copyTitleField");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("هزینه‌های آبان"));
    // The copy is dated 30 days later, in milliseconds. 30LL makes the product 64-bit:
    // 2,592,000,000 is more than a 32-bit int holds (2,147,483,647).
    const qint64 expectedDate = inv.date + 30LL * 24 * 3600 * 1000;
    EXPECT_EQ(overlayChild<QPushButton>("copyDateButton")->text(), formatJalaliLong(expectedDate));
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    const QList<Invoice> all = store->invoicesOfBuilding("b1");
    ASSERT_EQ(all.size(), 2);
    // The order of the list is not relied on; the copy is the one whose id is not "i".
    const Invoice copy = all[0].id == "i" ? all[1] : all[0];
    EXPECT_EQ(copy.title, QStringLiteral("هزینه‌های آبان"));
    EXPECT_EQ(copy.date, expectedDate);
    EXPECT_FALSE(isUnitPaid(*store, copy.id, "u1"));
    EXPECT_EQ(invoiceFilterOf(*store, copy), InvFilter::unpaid);
    EXPECT_EQ(snack(), QStringLiteral("کپی فاکتور ساخته شد؛ مبالغ را بازبینی کنید."));
    // After the copy is made, its own detail page must be on top, so that the amounts can be
    // looked over at once.
    auto *page = qobject_cast<InvoiceDetailPage *>(window->navigator().top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->invoiceId(), copy.id);
}

TEST_F(Actions, TemplateRoundTripAndBlankName)
{
    Invoice inv = mehr();
    openSheet(inv);
    choose("templateEntry");
    auto *field = overlayChild<QLineEdit>("templateNameField");
    ASSERT_TRUE(field);
    // The dialog proposes the invoice's title as the name.
    EXPECT_EQ(field->text(), "i");
    // A name of blanks alone must not store a template, even when confirmed with Return.
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(store->templatesOfBuilding("b1").isEmpty());
    openSheet(inv);
    choose("templateEntry");
    // The field is looked up again because the sheet and the dialog have been opened anew.
    overlayChild<QLineEdit>("templateNameField")->setText(QStringLiteral("قالب ماهانه"));
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    const QList<InvoiceTemplate> templates = store->templatesOfBuilding("b1");
    ASSERT_EQ(templates.size(), 1);
    EXPECT_EQ(templates[0].title, QStringLiteral("قالب ماهانه"));
    EXPECT_EQ(snack(), QStringLiteral("قالب «قالب ماهانه» ذخیره شد."));
    // The next month issued from the template: the same items, split afresh.
    InvoiceEditorState next(*store, "b1", std::nullopt);
    next.date = jalali(1403, 8, 10);
    next.applyTemplate(*store, templates[0]);
    ASSERT_EQ(next.items().size(), 1);
    // The new invoice takes its title from the template's name, not from the invoice the template
    // was made of.
    EXPECT_EQ(next.title, QStringLiteral("قالب ماهانه"));
    EXPECT_EQ(next.items()[0].amount, 600);
    EXPECT_EQ(next.items()[0].includedUnitIds, (QStringList{"u1", "u3"}));
    // Submitting adds an invoice beside the one from mehr(), which makes two.
    next.submit(*store);
    EXPECT_EQ(store->invoicesOfBuilding("b1").size(), 2);
}

TEST_F(Actions, PhotosAreCopiedUnderOurNameShownAndDeletedAfterConfirm)
{
    mehr();
    QTemporaryDir sources;
    platform::RecordingFilePicker picker;
    // Three kinds of choice: a plain path with a space and an upper-case suffix, a web address,
    // and a local file given as a file URL. The first and the last must be taken.
    picker.openPaths = {writeImage(sources.filePath("Receipt One.JPG"), Qt::red),
                        QStringLiteral("https://example.invalid/x.png"),
                        QUrl::fromLocalFile(writeImage(sources.filePath("b.png"), Qt::blue)).toString()};
    // The recording picker has to be in place before the add button is clicked; it answers with
    // openPaths and notes each request in asked.
    platform::ScopedFilePicker scoped(picker);
    auto *page = new InvoiceDetailPage(*store, "i");
    window->navigator().push(page);
    settle();
    EXPECT_FALSE(page->photoHint()->isHidden());
    shell_test::click(page->findChild<QWidget *>("addPhotoButton"));
    settle();
    ASSERT_EQ(picker.asked.size(), 1);
    EXPECT_TRUE(picker.asked[0].multiple);
    const QList<Attachment> photos = store->attachmentsOfInvoice("i");
    ASSERT_EQ(photos.size(), 2); // the web address is skipped
    const QString folder = QFileInfo(photos[0].path).absolutePath();
    // Stored names are 36 hex digits and dashes with a lower-case suffix. "Receipt One.JPG"
    // therefore ends in .jpg and keeps nothing else of its name.
    static const QRegularExpression ours(QStringLiteral("^[0-9a-f-]{36}\\.(jpg|png)$"));
    for (const Attachment &a : photos) {
        EXPECT_TRUE(ours.match(QFileInfo(a.path).fileName()).hasMatch()) << a.path.toStdString();
        EXPECT_TRUE(QFile::exists(a.path));
        EXPECT_TRUE(store->isSafeAttachmentFile(a.path));
    }
    // The photo is copied and not moved, so the user's own file stays where it was.
    EXPECT_TRUE(QFile::exists(sources.filePath("Receipt One.JPG")));
    EXPECT_EQ(page->photos()->attachments().size(), 2);
    EXPECT_TRUE(page->photoHint()->isHidden());
    EXPECT_FALSE(attachmentThumbnail(photos[0].path, 80, 1.0).isNull());

    // The viewer: declining keeps the photo, confirming removes row and file.
    clickAt(page->photos(), page->photos()->cellRect(0).center());
    ASSERT_TRUE(overlayChild<QWidget>("imageViewer"));
    shell_test::click(overlayChild<QPushButton>("deletePhotoButton"));
    settle();
    // Cancelling closes the question but leaves the viewer open, so the delete button can be
    // clicked again below without opening the photo anew.
    shell_test::click(shell_test::overlayButton("cancelButton"));
    settle();
    EXPECT_EQ(store->attachmentsOfInvoice("i").size(), 2);
    ASSERT_TRUE(overlayChild<QWidget>("attachmentViewer"));
    shell_test::click(overlayChild<QPushButton>("deletePhotoButton"));
    settle();
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    // Confirming closes the viewer along with the question, as its photo no longer exists.
    EXPECT_EQ(Overlay::openCount(), 0);
    EXPECT_EQ(store->attachmentsOfInvoice("i").size(), 1);
    // photos was read before the delete, so its first entry still gives the path of the removed
    // file.
    EXPECT_FALSE(QFile::exists(photos[0].path));
    EXPECT_EQ(page->photos()->attachments().size(), 1);

    // A record without its file: the notice in the viewer, delete still offered.
    QFile::remove(photos[1].path);
    page->refreshNow();
    clickAt(page->photos(), page->photos()->cellRect(0).center());
    EXPECT_TRUE(overlayChild<QWidget>("missingPhotoNotice"));
    EXPECT_TRUE(overlayChild<QPushButton>("deletePhotoButton"));
    Q_UNUSED(folder);
}

TEST_F(Actions, InvoicePhotoFilesGoOnlyWhenTheDeleteHasCommitted)
{
    Invoice inv = mehr();
    QTemporaryDir sources;
    // The returned attachment carries the path of the stored file, which the steps below watch.
    const Attachment photo = store->addAttachment("i", writeImage(sources.filePath("r.png"), Qt::red));
    ASSERT_TRUE(QFile::exists(photo.path));
    // One way the message after a delete can end, with whether the photo file must still exist
    // afterwards.
    struct Step {
        const char *name;
        bool undo;          // "بازگردانی" pressed
        bool failingDelete; // the database refuses the deferred delete
        bool fileAfter;
    };
    const Step steps[] = {
        {"undone within the time", true, false, true},
        {"the delete fails", false, true, true},
        {"the time runs out", false, false, false},
    };
    // The steps share one invoice and one photo, so their order matters: the first two must leave
    // both in place, and the last one removes them.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.failingDelete)
            db->exec(QStringLiteral(
                "CREATE TRIGGER fail_delete BEFORE DELETE ON invoices BEGIN SELECT RAISE(ABORT, 'boom'); END"));
        openSheet(*store->invoiceIncludingPending("i"));
        choose("deleteEntry");
        EXPECT_TRUE(QFile::exists(photo.path)); // hidden, not yet deleted
        if (step.undo)
            window->messenger().triggerAction();
        else
            window->messenger().hideCurrent();
        settle();
        EXPECT_EQ(QFile::exists(photo.path), step.fileAfter);
        // The table and the store's list are both checked: the row must stay or go together with
        // the file.
        EXPECT_EQ(countRows("attachments"), step.fileAfter ? 1 : 0);
        EXPECT_EQ(store->attachmentsOfInvoice("i").size(), step.fileAfter ? 1 : 0);
        if (step.failingDelete) {
            // The trigger must go before the next step, whose delete has to succeed.
            db->exec(QStringLiteral("DROP TRIGGER fail_delete"));
            EXPECT_FALSE(store->isPendingDelete("i")); // shown again
        }
    }
    Q_UNUSED(inv);
}

TEST_F(Actions, PhotoViewerKeepsTheDialogsRoundCorners)
{
    mehr();
    QTemporaryDir sources;
    // PNG keeps colours exactly, so the middle pixel can be compared with pure red below.
    const Attachment photo = store->addAttachment("i", writeImage(sources.filePath("r.png"), Qt::red));
    showAttachmentViewer(context, *store, photo);
    settle();
    auto *viewer = overlayChild<QWidget>("imageViewer");
    ASSERT_TRUE(viewer);
    viewer->resize(400, 300);
    // The points are taken from the picture's own size, because on a scaled display grab() returns
    // more pixels than the widget's 400 by 300.
    const QImage shot = viewer->grab().toImage();
    const QColor red(Qt::red);
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), red);
    // The photo fills the top of the dialog but leaves its rounded corners out.
    for (const QPoint corner : {QPoint(1, 1), QPoint(shot.width() - 2, 1)})
        EXPECT_NE(shot.pixelColor(corner), red) << corner.x();
}

TEST_F(Actions, CategoryEditorChecksSavesEditsAndDeletes)
{
    // A null category opens the editor for a new one; a pointer, as further down, opens it for
    // changing that one.
    showCategoryEditor(*store, nullptr);
    auto *name = overlayChild<FormField>("categoryNameField");
    auto *save = overlayChild<QPushButton>("saveCategoryButton");
    ASSERT_TRUE(name && save);
    EXPECT_EQ(save->text(), QStringLiteral("ایجاد دسته"));
    name->setText(QStringLiteral("   "));
    shell_test::click(save);
    // A refused save leaves the editor open with the error on the field, so the same field and
    // button are used again for the next try.
    EXPECT_EQ(name->error(), "نام الزامی است");
    EXPECT_TRUE(store->categories().isEmpty());
    name->setText(QStringLiteral("  باغبانی "));
    shell_test::click(save);
    settle();
    ASSERT_EQ(store->categories().size(), 1);
    // A copy, so the values from before the edit are still there to compare with afterwards.
    CustomCategory saved = store->categories()[0];
    EXPECT_EQ(saved.label, QStringLiteral("باغبانی"));
    // Neither an icon nor a colour was chosen, so these are the editor's defaults.
    EXPECT_EQ(saved.icon, "receipt");
    EXPECT_EQ(saved.color, 0xFFEC4899);
    EXPECT_TRUE(saved.id.startsWith("cat_"));
    // Four characters for "cat_" and 36 for the rest, the length of a UUID with its dashes.
    EXPECT_EQ(saved.id.size(), 40);
    // It is offered where a cost item's category is chosen, before "other".
    const QList<CategoryInfo> offered = pickerCategories();
    // The check comes first because the next line reads the last entry but one; the last place
    // belongs to "other".
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(offered[offered.size() - 2].key, saved.id);

    // Edit: pick the park icon and the teal swatch.
    showCategoryEditor(*store, &saved);
    auto *icons = overlayChild<ChoiceGrid>("iconGrid");
    auto *swatches = overlayChild<ChoiceGrid>("swatchGrid");
    // The cell is found by the key's place in categoryIconKeys(), so the grid has to show the
    // icons in the order of that list.
    clickAt(icons, icons->cellRect(int(categoryIconKeys().indexOf("park"))).center());
    clickAt(swatches, swatches->cellRect(4).center());
    shell_test::click(overlayChild<QPushButton>("saveCategoryButton"));
    settle();
    const CustomCategory edited = store->categories()[0];
    // An edit changes the same record: the id and the creation time must survive, since a new id
    // would cut the link from items that use the category.
    EXPECT_EQ(edited.id, saved.id);
    EXPECT_EQ(edited.createdAt, saved.createdAt);
    EXPECT_EQ(edited.icon, "park");
    EXPECT_EQ(edited.color, categorySwatches()[4]);

    showCategoryEditor(*store, &edited);
    // The delete button's words are in the error colour, as its bin is, in every look.
    for (const bool dark : {false, true}) {
        // The theme changes while the editor is open, so the button has to follow the new colours
        // and not keep those it was created with.
        applyThemeToApplication(buildTheme(dark, false, 1.0));
        settle();
        auto *remove = overlayChild<QPushButton>("deleteCategoryButton");
        ASSERT_TRUE(remove);
        EXPECT_TRUE(shell_test::drawsColour(remove, currentTheme().scheme.error)) << dark;
    }
    shell_test::click(overlayChild<QPushButton>("deleteCategoryButton"));
    settle();
    shell_test::click(shell_test::overlayButton("confirmButton"));
    settle();
    EXPECT_TRUE(store->categories().isEmpty());
    // An unknown key falls back to "other", so an item whose category was deleted still has one to
    // show.
    EXPECT_EQ(categoryByKey(edited.id).key, "other");
}

TEST_F(Actions, Pictures)
{
    Invoice inv = mehr();
    QTemporaryDir sources;
    store->addAttachment("i", writeImage(sources.filePath("a.png"), QColor(0x0E, 0xA5, 0xE9)));
    Attachment missing;
    missing.id = newId();
    missing.invoiceId = "i";
    // No file is expected at this path, so the photo strip is drawn with one real photo and one
    // missing.
    missing.path = QStringLiteral("/elsewhere/photo.jpg");
    // A record whose file is on another device.
    store->write([&](StoreWriter &w) { w.insert(missing); }, [&](StoreLists &) {});
    // The write above inserts the row but leaves the store's lists alone, so they are loaded again
    // to include it.
    store->loadAll();
    // Each call names the picture, makes a page and then runs an action on it, here opening the
    // sheet over an empty page.
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("actions-sheet"), [] { return new QWidget; },
        [this, inv](QWidget *page) { showInvoiceActionsSheet(page, *store, inv); });
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("copy-dialog"), [] { return new QWidget; },
        [this, inv](QWidget *page) { duplicateInvoiceToNextMonth(page, *store, inv); });
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("template-dialog"), [] { return new QWidget; },
        [this, inv](QWidget *page) { askTemplateName(page, inv.title, {}); });
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("category-editor"), [] { return new QWidget; },
        [this](QWidget *) { showCategoryEditor(*store, nullptr); });
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("photos"),
        [this] { return new InvoiceDetailPage(*store, "i"); },
        [](QWidget *page) {
            // The cast holds because the function just above creates exactly this type of page.
            // The photos are then scrolled into view so that the picture shows them.
            auto *p = static_cast<InvoiceDetailPage *>(page);
            p->refreshNow();
            p->scrollArea()->ensureWidgetVisible(p->photos());
        });
    shell_test::savePagePictures(
        QStringLiteral("invoices"), QStringLiteral("photo-viewer"), [] { return new QWidget; },
        [this](QWidget *page) { showAttachmentViewer(page, *store, store->attachmentsOfInvoice("i")[0]); });
}

// The sheet gives its first entry the focus; opened with the mouse, that entry looks as
// the others do, and the ring comes once Tab moves the focus.
TEST_F(Actions, AnEntryFocusedByTheSheetShowsNothingUntilTheKeyboardMovesTheFocus)
{
    Invoice inv = mehr();
    QTest::mouseClick(context, Qt::LeftButton); // the manager works with the mouse
    openSheet(inv);
    auto *first = overlayChild<SheetEntry>("openEntry");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->hasFocus());
    // Both shots get the same format, since comparing two QImages takes the format into account as
    // well as the pixels.
    const auto shot = [](QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage focused = shot(first);
    // The same entry without focus serves as the reference: the first shot must look exactly like
    // it.
    first->clearFocus();
    settle();
    EXPECT_EQ(focused, shot(first));
    first->setFocus(Qt::OtherFocusReason);
    // Tab moves the focus on and Backtab brings it back, so the same entry is compared and only
    // the way it got the focus differs.
    QTest::keyClick(first, Qt::Key_Tab);
    // After Tab the focus is on another widget, so the key goes to whichever has it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    settle();
    ASSERT_TRUE(first->hasFocus());
    EXPECT_NE(focused, shot(first));
}
