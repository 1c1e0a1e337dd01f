// One keyboard rule for every dialog, sheet and editor of the application, walked
// from a table of openers: Enter in a one-line field presses the primary (filled)
// button once while it is enabled (a field chained to the next passes the focus on
// instead); Ctrl+Enter presses it from anywhere, a field of several lines or another
// button included; a panel without fields opens with the focus on that button, so
// its ring and Enter agree; Escape, a tap on the barrier and the mouse's back button
// close an untouched panel at once, and ask «تغییرات ذخیره نشده کنار گذاشته شود؟»
// once something was typed (keeping it on "ادامه ویرایش"). A check over the sources
// makes sure no dialog or sheet the kit builds is missing from the table.

#include "../exchange/cloud_fixture.h"
#include "app/app_gate.h"
#include "app/main_window.h"
#include "app/search_overlay.h"
#include "app/update_check.h"
#include "buildings/account_actions.h"
#include "buildings/bank_cards.h"
#include "buildings/bill_ids.h"
#include "buildings/building_editor.h"
#include "buildings/ledger_editor.h"
#include "buildings/service_contacts.h"
#include "buildings/unit_editor_page.h"
#include "core/accounting.h"
#include "core/clock.h"
#include "core/records.h"
#include "core/store.h"
#include "exchange/sync_client.h"
#include "invoices/category_editor.h"
#include "invoices/cost_item_sheet.h"
#include "invoices/document_photos.h"
#include "invoices/invoice_actions.h"
#include "invoices/invoice_editor_page.h"
#include "invoices/payment_dialogs.h"
#include "invoices/template_sheet.h"
#include "kit/date_picker.h"
#include "kit/dialogs.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/page.h"
#include "platform/file_picker.h"
#include "platform/url_launcher.h"
#include "reports/debt_reminder_sheet.h"
#include "reports/invoice_sms_sheet.h"
#include "reports/share_panel.h"
#include "shell_test_support.h"
#include "sync/cloud_sync_page.h"
#include "sync/data_actions.h"
#include "sync/device_sync_page.h"
#include "sync/support_tickets_page.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextStream>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// For work that is already queued or posts more of its own. Anything that has to wait for an
// answer from the test server goes through waitFor instead, since this gives up after a fixed
// count and reports nothing.
void settle()
{
    // An event handled in one pass can post another, for example a focus change after a close, so
    // a single pass could leave the checks looking at a state half way through.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

using shell_test::typeInto;
using shell_test::waitFor;

// An empty string stands for no open overlay, so a caller can compare names without testing for
// null first. A check that the name differs from a dialog's therefore also passes when nothing is
// open.
QString topName()
{
    Overlay *top = Overlay::top();
    return top ? top->content()->objectName() : QString();
}

// The first text field of the panel one can type in, one line or several.
QWidget *firstTextField(const Overlay *overlay)
{
    // First means first in the order of the object tree, which need not be the tab order or the
    // place on the screen.
    for (QWidget *w : overlay->panel()->findChildren<QWidget *>()) {
        // Visibility is asked relative to the overlay, so a field on a hidden part of the panel is
        // skipped whatever the state of the window around it.
        if (!w->isVisibleTo(overlay) || !w->isEnabled())
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            return w;
        if (auto *text = qobject_cast<QPlainTextEdit *>(w); text && !text->isReadOnly())
            return w;
    }
    return nullptr;
}

// Tells whether a panel has something other than buttons to put the first focus on. The policy is
// tested as a bit, so strong and wheel focus count too. A QPlainTextEdit passes, because it
// derives from QAbstractScrollArea and not from QScrollArea.
bool isInput(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QAbstractButton *>(w) &&
           !qobject_cast<const QScrollArea *>(w);
}

// One row of the table. The first test compares the file and the count with the sources, and the
// other two call open and expect an overlay whose content bears the name.
struct Opener {
    const char *name; // the content's object name
    // Spelled exactly as QDir::relativeFilePath gives it, with forward slashes, since it is
    // matched as a map key.
    const char *file; // where it is built, under src/
    // Rows of the same file are added up: the three rows of invoices/invoice_actions.cpp with 1
    // each stand for 3 places. A panel built in two places, such as buildingEditor, carries 2 in
    // its single row.
    int sites;        // the places in that file that build it
    // Runs many times within one test, once for each fresh panel, so it must work again after
    // cleanUp and may not count on being the first call.
    std::function<void()> open;
    // Fields whose text is no edit (a search, a date picker): a close never asks.
    bool holdsEdits = true;
};

// Supplies a window with an empty root page and just enough stored data for each opener to have
// something to show. The ids saved in SetUp (b1, u1 to u3, i1) are the ones the openers look up,
// so the two must change together.
class DialogKeys : public CloudTest {
protected:
    void SetUp() override
    {
        // Has to come first, because the lines below already use the store.
        CloudTest::SetUp();
        // With animations that take time, the few passes of settle() could end before a panel has
        // opened or closed. The setting is global, so TearDown puts it back.
        setAnimationsInstantForTesting(true);
        window = shell_test::makeWindow();
        window->setLayoutDirection(Qt::RightToLeft);
        root = new QWidget;
        window->navigator().setRoot(root);
        // The global pointer now leads to a member of this fixture, which is why TearDown must
        // clear it before the fixture goes.
        platform::FilePicker::setInstance(&picker);
        // Pressing Enter through the exit question must not end the test run. The calls are
        // counted instead, and the Enter test expects none.
        setExitHandlerForTesting([this](int) { ++exits; });

        Building b;
        b.id = QStringLiteral("b1");
        b.name = QStringLiteral("برج یاس");
        b.monthlyCharge = 500000;
        store->saveBuilding(b, true);
        for (int i = 1; i <= 3; ++i) {
            Unit u;
            u.id = QStringLiteral("u%1").arg(i);
            u.buildingId = b.id;
            u.unitNumber = QString::number(i);
            u.name = QStringLiteral("ساکن %1").arg(i);
            u.phone = QStringLiteral("0912111222%1").arg(i);
            // The third unit is lived in by someone other than its owner, so the data holds both
            // kinds of unit.
            if (i == 3) {
                u.isOwner = false;
                u.ownerName = QStringLiteral("مالک سه");
                u.ownerPhone = QStringLiteral("09120000003");
            }
            store->saveUnit(u, true);
        }
        Invoice inv;
        inv.id = QStringLiteral("i1");
        inv.buildingId = b.id;
        inv.date = nowMillis();
        inv.title = QStringLiteral("هزینه‌های مهر");
        InvoiceItem item;
        item.id = QStringLiteral("it1");
        item.invoiceId = inv.id;
        // The one item is spread over all three units, so u1, which the partial payment opener
        // uses, has a part in the invoice.
        item.includedUnitIds = {"u1", "u2", "u3"};
        item.title = QStringLiteral("قبض آب");
        item.amount = 300000;
        saveInvoice(*store, inv, {item}, true);
        // Without a stored template the template sheet's opener would hand over an empty list.
        store->saveInvoiceAsTemplate(inv.id, QStringLiteral("قالب ماهانه"));
        const QString photo = dir.filePath(QStringLiteral("bill.png"));
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // The picture must be on the disk before addAttachment is given its path.
        image.save(photo);
        attachment = store->addAttachment(inv.id, photo);
    }
    // The order matters: the panels and pages are closed while the window lives, the global hooks
    // into this fixture are cleared, and the window goes before the base class takes down what its
    // pages refer to.
    void TearDown() override
    {
        cleanUp();
        setExitHandlerForTesting({});
        platform::FilePicker::setInstance(nullptr);
        window.reset();
        setAnimationsInstantForTesting(false);
        CloudTest::TearDown();
    }
    // Brings the window back to its bare root between two openings. The overlays go before the
    // pages, since most of them were opened with a page as their context.
    void cleanUp()
    {
        // closeTop closes one overlay at a time and returns false once there is none, which ends
        // the loop, so a question lying over a panel is taken down first and the panel next.
        while (Overlay::closeTop(window->contentHost())) {
        }
        window->navigator().popToRoot();
        settle();
    }
    // Only for the invoice SetUp saved: the pointer from the lookup is dereferenced directly. The
    // same goes for unit() and its ids u1 to u3.
    const Invoice &invoice() const { return *store->invoice(QStringLiteral("i1")); }
    const Unit &unit(const char *id) const { return *store->unit(QString::fromLatin1(id)); }
    // A page pushed over the root, as the screens' context.
    QWidget *page()
    {
        // Pushes only when the root is on top, so repeated calls within one opener give the same
        // page, and the first call after cleanUp gives a new one.
        if (window->navigator().top() == root)
            window->navigator().push(new QWidget);
        return window->navigator().top();
    }
    CloudSyncPage *cloudPage()
    {
        // The account and the workspace are made once per test, on first use. Later openings find
        // them through m_signedIn, as cleanUp removes only the page and not the sign-in.
        if (!m_signedIn) {
            signInAs(QStringLiteral("mina@example.com"));
            // This is the address the inviteCodeDialog opener types in, so the two strings must
            // stay the same.
            server.addUser(QStringLiteral("ali@example.com"), QStringLiteral("password123"),
                           QStringLiteral("علی"));
            m_workspace = server.addWorkspace(QStringLiteral("mina@example.com"), QStringLiteral("یاس"));
            m_signedIn = true;
        }
        // The cast gives null for any other page on top, the plain root included, and then a new
        // cloud page is pushed.
        auto *cloud = qobject_cast<CloudSyncPage *>(window->navigator().top());
        if (!cloud) {
            cloud = new CloudSyncPage(*store);
            window->navigator().push(cloud);
        }
        // The prompts are opened on an idle page only. EXPECT is used because ASSERT returns
        // without a value and so cannot stand in a function that returns one.
        EXPECT_TRUE(waitFor([cloud] { return !cloud->isBusy(); }));
        return cloud;
    }

    QList<Opener> openers()
    {
        // A reference to the store itself, so the lambdas that capture it stay valid after this
        // function has returned the list.
        AppStore &s = *store;
        return {
            {"confirmDialog", "kit/dialogs.cpp", 1,
             [] { confirmDialog(QStringLiteral("کارت «علی» حذف شود؟"), QStringLiteral("حذف کارت"), {}); }},
            {"discardChangesDialog", "kit/dialogs.cpp", 1, [this] { askToDiscardChanges(page(), {}); }},
            {"exitDialog", "kit/dialogs.cpp", 1, [] { confirmExit({}); }},
            {"datePicker", "kit/date_picker.cpp", 1, [] { pickJalaliDate(std::nullopt, {}); }, false},
            {"searchOverlay", "app/search_overlay.cpp", 1, [&s] { SearchOverlay::open(s); }, false},
            {"updateDialog", "app/update_check.cpp", 1,
             [this, &s] {
                 // The update dialog is shown on an AppGate, so the gate has to be pushed and
                 // settled before the call.
                 auto *gate = new AppGate(s, new QWidget);
                 window->navigator().push(gate);
                 settle();
                 exchange::UpdateInfo info;
                 info.version = QStringLiteral("1.4.0");
                 info.url = QStringLiteral("https://ravelto.app/d");
                 showUpdateDialog(*gate, info);
             }},
            {"partialPaymentDialog", "invoices/payment_dialogs.cpp", 1,
             [this, &s] { showPartialPaymentDialog(page(), s, invoice(), unit("u1")); }},
            {"invoiceActionsSheet", "invoices/invoice_actions.cpp", 1,
             [this, &s] { showInvoiceActionsSheet(page(), s, invoice()); }},
            {"copyInvoiceDialog", "invoices/invoice_actions.cpp", 1,
             [this, &s] { duplicateInvoiceToNextMonth(page(), s, invoice()); }},
            {"templateNameDialog", "invoices/invoice_actions.cpp", 1,
             [this] { askTemplateName(page(), QStringLiteral("قالب"), [](std::optional<QString>) {}); }},
            {"costItemSheet", "invoices/cost_item_sheet.cpp", 1,
             [this, &s] {
                 showCostItemSheet(page(), unitsOfBuilding(s, QStringLiteral("b1")), QStringLiteral("i1"), {},
                                   std::nullopt, {});
             }},
            {"attachmentViewer", "invoices/document_photos.cpp", 1,
             [this, &s] { showAttachmentViewer(page(), s, attachment); }},
            {"templateSheet", "invoices/template_sheet.cpp", 1,
             [this, &s] { pickInvoiceTemplate(page(), s, s.templatesOfBuilding(QStringLiteral("b1")), {}); }},
            {"categoryEditor", "invoices/category_editor.cpp", 1, [&s] { showCategoryEditor(s, nullptr); }},
            {"buildingEditor", "buildings/building_editor.cpp", 2,
             [this, &s] { showBuildingEditor(page(), s, std::nullopt); }},
            {"bankCardEditor", "buildings/bank_cards.cpp", 1, [&s] { showBankCardEditor(s); }},
            {"contactEditor", "buildings/service_contacts.cpp", 1, [&s] { showServiceContactEditor(s); }},
            {"billIdEditor", "buildings/bill_ids.cpp", 1,
             [&s] { showBillIdEditor(s, QStringLiteral("b1")); }},
            {"ledgerEditor", "buildings/ledger_editor.cpp", 1,
             [this, &s] { showLedgerEntryEditor(page(), s, unit("u1")); }},
            {"fundEditor", "buildings/ledger_editor.cpp", 1,
             [this, &s] { showFundEntryEditor(page(), s, QStringLiteral("b1")); }},
            {"monthlyChargeDialog", "buildings/account_actions.cpp", 1,
             [this, &s] { issueMonthlyCharge(page(), s, *s.building(QStringLiteral("b1")), {}); }},
            {"residentChangeDialog", "buildings/unit_editor_page.cpp", 1,
             [this, &s] {
                 openUnitEditor(s, QStringLiteral("b1"), unit("u2"));
                 settle();
                 auto *editor = qobject_cast<UnitEditorPage *>(window->navigator().top());
                 // A failed ASSERT leaves only this lambda. The test goes on to openFresh, which
                 // then reports the wrong name on top.
                 ASSERT_NE(editor, nullptr);
                 // The name must differ from the stored one, for it is the save of a changed
                 // resident that brings up the dialog. The text is made from the stored name, so
                 // it differs on every opening.
                 editor->nameField()->setText(unit("u2").name + QStringLiteral(" نو"));
                 editor->saveButton()->click();
             }},
            {"newTicketSheet", "sync/support_tickets_page.cpp", 1,
             [this, &s] { showNewTicketSheet(s, page(), {}); }},
            {"restoreProgressDialog", "sync/data_actions.cpp", 1,
             [this, &s] { showRestoreProgress(page(), s); }},
            {"wipeWarningDialog", "sync/data_actions.cpp", 1, [this, &s] { showWipeDialogs(page(), s); }},
            {"wipeConfirmDialog", "sync/data_actions.cpp", 1,
             [this, &s] { showWipeConfirmation(page(), s); }},
            {"syncResultDialog", "sync/device_sync_page.cpp", 1,
             [this] { showSyncResultDialog(page(), exchange::SyncRunResult{}); }},
            {"promptDialog", "sync/cloud_sync_page.cpp", 1, [this] { cloudPage()->promptNewWorkspace(); }},
            {"inviteCodeDialog", "sync/cloud_sync_page.cpp", 1,
             [this] {
                 CloudSyncPage *cloud = cloudPage();
                 // The code dialog is reached through the prompt before it: the prompt opens,
                 // takes an address and is confirmed, and only then comes the panel this row is
                 // about.
                 cloud->promptInviteMember(m_workspace);
                 settle();
                 auto *field = Overlay::top()->findChild<FormField *>(QStringLiteral("promptField"));
                 ASSERT_NE(field, nullptr);
                 field->setText(QStringLiteral("ali@example.com"));
                 shell_test::overlayButton("confirmButton")->click();
                 // The answer comes from the server, so a few passes of the event loop are not
                 // enough and the name on top is waited for.
                 ASSERT_TRUE(waitFor([] { return topName() == QStringLiteral("inviteCodeDialog"); }));
             }},
            {"sharePanel", "reports/share_panel.cpp", 1,
             [this] {
                 platform::ShareRequest request;
                 request.text = QStringLiteral("سهم واحد ۱: ۱۰۰٬۰۰۰ تومان");
                 // The SharePanel is a temporary that is gone after this statement, while the
                 // overlay it opens must live on for the checks.
                 SharePanel().share(page(), request);
             }},
            {"debtReminderSheet", "reports/debt_reminder_sheet.cpp", 2,
             [this, &s] { showDebtReminderSheet(page(), s, QStringLiteral("b1")); }},
            {"invoiceSmsSheet", "reports/invoice_sms_sheet.cpp", 1,
             [this, &s] { showInvoiceSmsSheet(page(), s, invoice()); }},
        };
    }

    // Opens the entry's panel, fresh: nothing else open, the window at its root.
    Overlay *openFresh(const Opener &o)
    {
        cleanUp();
        o.open();
        settle();
        // Records the failure, and the null below lets the caller skip this panel and walk the
        // rest of the table.
        EXPECT_EQ(topName(), QString::fromLatin1(o.name));
        return topName() == QString::fromLatin1(o.name) ? Overlay::top() : nullptr;
    }

    std::unique_ptr<MainWindow> window;
    // Kept so that page() can tell the bare root from a pushed page.
    QWidget *root = nullptr;
    platform::RecordingFilePicker picker;
    platform::RecordingUrlLauncher launcher;
    // Declared after launcher, which it refers to: members are built in this order and destroyed
    // in the reverse one, so the scope ends while the launcher still exists.
    platform::ScopedUrlLauncher scopedLauncher{launcher};
    Attachment attachment;
    // Counted over the whole test, not per panel.
    int exits = 0;
    bool m_signedIn = false;
    // Empty until cloudPage() has run, so an opener must call that before it uses the value.
    QString m_workspace;
};

// The places in the sources that build a dialog or a sheet through the kit, by file.
QMap<QString, int> kitDialogSites()
{
    // The macro must expand to a string literal, as it is joined to "/src" at compile time.
    const QString src = QStringLiteral(RAVELTO_SOURCE_DIR "/src");
    // A builder made (DialogBuilder(), DialogBuilder builder;) or an overlay opened.
    const QRegularExpression site(
        QStringLiteral(R"(\bDialogBuilder\s*(\(|[A-Za-z_]\w*\s*[;(])|\bOverlay::open\()"));
    // The kit's own machinery, which every entry of the table goes through.
    const QStringList machinery{QStringLiteral("kit/dialog_builder.cpp"), QStringLiteral("kit/overlay.cpp")};
    // A file enters the map only with its first match, so a key in it means at least one place.
    // The check for stale rows relies on this.
    QMap<QString, int> sites;
    QDirIterator it(src, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(src).relativeFilePath(path);
        if (machinery.contains(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            // Only whole comment lines are dropped. A builder named in a comment behind code on
            // the same line still counts.
            if (line.trimmed().startsWith(QLatin1String("//")))
                continue;
            // Counts matches and not lines, so two builders on one line give 2. "DialogBuilder
            // builder(parent);" matches once, while a parameter "DialogBuilder &builder" does not,
            // because the name must follow the type directly.
            for (auto match = site.globalMatch(line); match.hasNext(); match.next())
                ++sites[relative];
        }
    }
    return sites;
}

} // namespace

// Every place that builds a dialog or a sheet has its entry in the table: a new dialog
// that is not walked below fails here, naming its file.
TEST_F(DialogKeys, TheTableNamesEveryDialogAndSheetOfTheApplication)
{
    // The openers are only listed here and never run, so this test compares text with text.
    QMap<QString, int> inTable;
    QStringList names;
    for (const Opener &o : openers()) {
        inTable[QString::fromLatin1(o.file)] += o.sites;
        // Names must be unique, since openFresh recognises a panel by its name alone.
        EXPECT_FALSE(names.contains(QString::fromLatin1(o.name))) << o.name;
        names.append(QString::fromLatin1(o.name));
    }
    const QMap<QString, int> found = kitDialogSites();
    // A wrong source directory stops here with one clear message, instead of a failure for each
    // file of the table below.
    ASSERT_FALSE(found.isEmpty()) << "no sources under " RAVELTO_SOURCE_DIR;
    // value() gives 0 for a file the table lacks, so a first dialog in a new file fails as 0
    // against 1, and a second one in a known file as 1 against 2.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        EXPECT_EQ(inTable.value(it.key()), it.value())
            << it.key().toStdString() << " builds " << it.value() << " dialogs or sheets; the table walks "
            << inTable.value(it.key());
    // The opposite direction: the loop above never visits a file that no longer builds anything,
    // so a row left behind shows only here.
    for (auto it = inTable.cbegin(); it != inTable.cend(); ++it)
        EXPECT_TRUE(found.contains(it.key())) << it.key().toStdString() << " builds none any more";
}

// Enter, Ctrl+Enter and the first focus, for every panel.
TEST_F(DialogKeys, EnterPressesThePrimaryButtonOnceFromAFieldAndCtrlEnterFromAnywhere)
{
    for (const Opener &o : openers()) {
        SCOPED_TRACE(o.name);
        Overlay *overlay = openFresh(o);
        // openFresh has already recorded the failure.
        if (!overlay)
            continue;
        EXPECT_FALSE(overlay->content()->objectName().isEmpty());
        FormEnterKeys *keys = formEnterKeysOf(overlay->panel());
        ASSERT_NE(keys, nullptr) << "every panel has the form keys";
        // May be null, for a panel with nothing to press on Enter. Such a panel is checked for its
        // focus only and left before the key presses.
        QAbstractButton *primary = keys->button();
        // Two forms are accepted: a filled button, or a plain one that holds the focus, where the
        // ring shows the user what Enter will do. With no button at all, the panel may not contain
        // a filled one either.
        if (primary)
            EXPECT_TRUE(primary->property("variant").toString() == QStringLiteral("filled") ||
                        QApplication::focusWidget() == primary)
                << "Enter presses the button that looks primary, or the one its focus ring shows";
        else
            EXPECT_EQ(primaryButton(overlay->panel()), nullptr)
                << "a panel with a filled button presses it on Enter";
        // The first focus: a field when there is one, else the button Enter presses.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(overlay->panel()->isAncestorOf(focus) || focus == overlay->panel());
        bool hasInput = false;
        for (QWidget *w : overlay->panel()->findChildren<QWidget *>())
            hasInput = hasInput || (isInput(w) && w->isEnabled() && w->isVisibleTo(overlay));
        // A disabled button cannot take the focus, so nothing is asked of a panel whose primary
        // button waits for input.
        if (!hasInput && primary && primary->isEnabled())
            EXPECT_EQ(focus, primary) << "its focus ring shows what Enter presses";
        if (!primary)
            continue;

        // Enter in each one-line field: a chained one passes the focus on, any other
        // presses the primary button once (or nothing while it is disabled).
        for (int i = 0;; ++i) {
            // Fetched anew on each round, because the panel may have been replaced and the old
            // pointers with it. Only the index carries over, which works as long as the opener
            // builds the same fields in the same order.
            const QList<QLineEdit *> lines = overlay->panel()->findChildren<QLineEdit *>();
            if (i >= lines.size())
                break;
            QLineEdit *line = lines[i];
            if (!line->isVisibleTo(overlay) || !line->isEnabled() || line->isReadOnly())
                continue;
            SCOPED_TRACE("Enter in " + line->objectName().toStdString() + " #" + std::to_string(i));
            // The spy keeps its own count, so it can still be read after the click has closed the
            // panel.
            QSignalSpy clicks(primary, &QAbstractButton::clicked);
            // Read before the key press, as the press itself may close the panel or change the
            // button.
            const bool enabled = primary->isEnabled();
            line->setFocus();
            QTest::keyClick(line, Qt::Key_Return);
            settle();
            QWidget *now = QApplication::focusWidget();
            // All of this must hold to count as chained: no click, the focus on another widget,
            // and the same panel still on top. A field that swallows Enter and keeps the focus
            // falls through and fails below when the button is enabled.
            if (clicks.isEmpty() && now != line && Overlay::top() == overlay &&
                overlay->panel()->isAncestorOf(now))
                continue; // chained: the focus went on to the next field
            EXPECT_EQ(clicks.size(), enabled ? 1 : 0);
            // Nothing was pressed, so the panel is still whole and serves for the next field.
            if (!enabled)
                continue;
            // The press may have closed the panel or put another over it, so the next field gets a
            // fresh one.
            overlay = openFresh(o);
            if (!overlay)
                break;
            // The new panel has its own button. The next spy would otherwise watch one from the
            // panel before.
            primary = formEnterKeysOf(overlay->panel())->button();
        }

        // Ctrl+Enter from a field of several lines, another button or a chip.
        overlay = openFresh(o);
        if (!overlay)
            continue;
        primary = formEnterKeysOf(overlay->panel())->button();
        // A field of several lines is the best starting point, because plain Enter belongs to its
        // text. It ends the search at once, while a button is only remembered, as such a field may
        // still follow.
        QWidget *from = nullptr;
        for (QWidget *w : overlay->panel()->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(overlay) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
                w == primary)
                continue;
            if (qobject_cast<QPlainTextEdit *>(w)) {
                from = w;
                break;
            }
            if (!from && qobject_cast<QAbstractButton *>(w))
                from = w;
        }
        // Reached when the primary button is the only button and there is no field of several
        // lines. The panel itself then takes the key.
        if (!from)
            from = overlay->panel();
        SCOPED_TRACE("Ctrl+Enter on " + from->objectName().toStdString());
        QSignalSpy clicks(primary, &QAbstractButton::clicked);
        std::unique_ptr<QSignalSpy> other;
        // Never the primary button, which the search passes over, so the two spies watch different
        // buttons.
        if (auto *button = qobject_cast<QAbstractButton *>(from))
            other = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        const bool enabled = primary->isEnabled();
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return, Qt::ControlModifier);
        settle();
        EXPECT_EQ(clicks.size(), enabled ? 1 : 0);
        if (other)
            EXPECT_TRUE(other->isEmpty()) << "Ctrl+Enter is the form's, not the focused button's";
    }
    // The last panel is closed before the count is read, so an exit caused by closing would show
    // up too.
    cleanUp();
    EXPECT_EQ(exits, 0) << "Enter in the exit question stays in the application";
}

// Escape, a tap on the barrier and the mouse's back button: at once when untouched;
// with something typed they ask, "ادامه ویرایش" (Enter on the question) keeps it and
// "کنار گذاشتن" lets the panel go.
TEST_F(DialogKeys, EscapeTheBarrierAndBackAskOnlyOnceSomethingWasTyped)
{
    // The focus is looked up at each call, so the key goes to whatever has it at that moment, be
    // it the panel or the question over it.
    const auto escape = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
    // A press without a release, since the press alone is what closes or asks.
    const auto back = [] { QTest::mousePress(QApplication::focusWidget(), Qt::BackButton); };
    for (const Opener &o : openers()) {
        SCOPED_TRACE(o.name);
        Overlay *overlay = openFresh(o);
        if (!overlay)
            continue;
        // Catches a panel that takes the values it fills in by itself for edits of the user.
        EXPECT_FALSE(overlay->hasUnsavedChanges()) << "as it opened";
        escape();
        settle();
        // Compared with this panel and not with null, as another overlay may be what is left on
        // top.
        EXPECT_NE(Overlay::top(), overlay) << "an untouched panel closes at once on Escape";
        EXPECT_NE(topName(), QStringLiteral("discardChangesDialog"));

        // Each way of closing uses up its panel, so the next one starts from a new one.
        overlay = openFresh(o);
        if (!overlay)
            continue;
        shell_test::tapOutside(overlay);
        settle();
        // Being dismissible governs the tap outside only: Escape is expected to close every panel
        // of the table, this kind included.
        if (overlay->isDismissible())
            EXPECT_NE(Overlay::top(), overlay) << "an untouched panel closes at once on a tap outside";
        else
            EXPECT_EQ(Overlay::top(), overlay) << "a panel that is no dismissible stays";
        EXPECT_NE(topName(), QStringLiteral("discardChangesDialog"));

        overlay = openFresh(o);
        if (!overlay)
            continue;
        QWidget *field = firstTextField(overlay);
        // A panel without a text field has nothing to type into, and the untouched closes above
        // were all there is to check.
        if (!field)
            continue;
        typeInto(field, QStringLiteral("۱"));
        settle();
        // These are the rows with holdsEdits false, the date picker and the search. One Escape
        // must close them with the text still in the field.
        if (!o.holdsEdits) {
            EXPECT_FALSE(overlay->hasUnsavedChanges());
            escape();
            settle();
            EXPECT_NE(Overlay::top(), overlay) << "a query or a pick is no edit: it closes at once";
            continue;
        }
        EXPECT_TRUE(overlay->hasUnsavedChanges()) << "typed into " << field->objectName().toStdString();
        const auto typed = [field] {
            if (auto *line = qobject_cast<QLineEdit *>(field))
                return line->text();
            // Needs no checked cast: firstTextField returns a QLineEdit or a QPlainTextEdit, and
            // the first was ruled out above.
            return static_cast<QPlainTextEdit *>(field)->toPlainText();
        };
        // Read back from the field and not taken from the typed string, as the field may have held
        // text already or may format what it gets.
        const QString text = typed();
        int round = 0;
        // All three attempts run on the same panel, each answered with keeping it: round 1 is
        // Escape, round 2 the tap outside, round 3 the mouse's back button.
        for (const auto &close : std::initializer_list<std::function<void()>>{
                 escape, [overlay] { shell_test::tapOutside(overlay); }, back}) {
            SCOPED_TRACE(++round);
            close();
            settle();
            // Here the tap does nothing at all, so there is no question to answer and the loop
            // goes on to the back button.
            if (round == 2 && !overlay->isDismissible()) {
                EXPECT_EQ(Overlay::top(), overlay);
                continue;
            }
            ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            // The first focus of the question is on the answer that keeps the text, so a hasty
            // Enter loses nothing.
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("keepEditingButton"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            settle();
            // ASSERT and not EXPECT: typed() below reads a field that lives in this panel.
            ASSERT_EQ(Overlay::top(), overlay) << "the panel stays";
            EXPECT_EQ(typed(), text) << "with what was typed";
        }
        // A fourth attempt, now with the other answer, which also shows that having kept the text
        // three times did not stop the panel from asking.
        escape();
        settle();
        ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
        shell_test::click(shell_test::overlayButton("discardButton"));
        settle();
        // Both must be gone, the question and the panel beneath it.
        EXPECT_NE(Overlay::top(), overlay);
        EXPECT_NE(topName(), QStringLiteral("discardChangesDialog"));
    }
}

namespace {

// The editor pages: the pages that ask before a close throws their edits away.
struct PageOpener {
    // Compared with the top of the navigator, as these are pages and not overlays.
    const char *name; // the page's object name
    // Each row stands for exactly one place, so there is no count as in Opener.
    const char *file; // where it is built, under src/
    std::function<void()> open;
};

// The places in the sources outside the kit that make a page an editor (its unsaved check).
QMap<QString, int> editorPageSites()
{
    const QString src = QStringLiteral(RAVELTO_SOURCE_DIR "/src");
    const QRegularExpression site(QStringLiteral(R"(\bsetUnsavedCheck\()"));
    QMap<QString, int> sites;
    QDirIterator it(src, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(src).relativeFilePath(path);
        // The kit offers the check to the pages, and its own uses are not editors.
        if (relative.startsWith(QLatin1String("kit/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            // Counts lines, unlike kitDialogSites: two calls on one line would give 1.
            if (!line.trimmed().startsWith(QLatin1String("//")) && line.contains(site))
                ++sites[relative];
        }
    }
    return sites;
}

} // namespace

// The editor pages answer the same keys as the panels: Enter in a one-line field
// presses the filled save once (or passes the focus on along a chained form), Ctrl+Enter
// saves from anywhere, the first focus is a field; Escape, the mouse's back button and
// the bar's back leave an untouched page at once and ask once something was typed.
TEST_F(DialogKeys, EditorPagesAnswerEnterCtrlEnterEscapeAndBackAsThePanelsDo)
{
    AppStore &s = *store;
    const QList<PageOpener> pages{
        {"unitEditor", "buildings/unit_editor_page.cpp", [&s] { openUnitEditor(s, QStringLiteral("b1")); }},
        {"invoiceEditorPage", "invoices/invoice_editor_page.cpp",
         [&s] { pushInvoiceEditor(s, QStringLiteral("b1")); }},
    };
    QMap<QString, int> inTable;
    for (const PageOpener &p : pages)
        ++inTable[QString::fromLatin1(p.file)];
    // Comparing the whole maps covers both directions at once: a new editor, a row whose file has
    // no check any more, and a second check in a known file, which would give 2 against 1.
    EXPECT_EQ(inTable, editorPageSites()) << "an editor page that is not walked here";

    Navigator &nav = window->navigator();
    const auto openFreshPage = [&](const PageOpener &p) -> Page * {
        // The page counterpart of openFresh. It pops the page before, so pointers into that one
        // must not be used after this call.
        cleanUp();
        p.open();
        settle();
        auto *page = qobject_cast<Page *>(nav.top());
        EXPECT_TRUE(page && page->objectName() == QString::fromLatin1(p.name));
        return page && page->objectName() == QString::fromLatin1(p.name) ? page : nullptr;
    };
    for (const PageOpener &p : pages) {
        SCOPED_TRACE(p.name);
        Page *page = openFreshPage(p);
        if (!page)
            continue;
        FormEnterKeys *keys = formEnterKeysOf(page);
        ASSERT_NE(keys, nullptr);
        QAbstractButton *save = keys->button();
        // Stricter than for the panels: an editor page must have a button for Enter, and it must
        // be a filled one.
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->property("variant").toString(), QStringLiteral("filled"));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The typing check further down relies on this, for it takes the focused widget as the
        // field to type into.
        EXPECT_TRUE(qobject_cast<QLineEdit *>(focus) && page->isAncestorOf(focus))
            << "the page opens with the focus in its first field, not " << focus->objectName().toStdString();

        // Enter in each one-line field.
        for (int i = 0;; ++i) {
            // Taken anew on each round for the same reason as in the walk over the panels: the
            // page may have been opened again.
            const QList<QLineEdit *> lines = page->findChildren<QLineEdit *>();
            if (i >= lines.size())
                break;
            QLineEdit *line = lines[i];
            if (!line->isVisibleTo(page) || !line->isEnabled() || line->isReadOnly())
                continue;
            SCOPED_TRACE("Enter in " + line->objectName().toStdString() + " #" + std::to_string(i));
            QSignalSpy clicks(save, &QAbstractButton::clicked);
            line->setFocus();
            QTest::keyClick(line, Qt::Key_Return);
            settle();
            QWidget *now = QApplication::focusWidget();
            if (clicks.isEmpty() && now != line && nav.top() == page && page->isAncestorOf(now))
                continue; // chained: the focus went on to the next field
            EXPECT_EQ(clicks.size(), save->isEnabled() ? 1 : 0);
            // A save may put a dialog over the page and leave the page in place. It is cleared
            // away so that the next field can be reached.
            while (Overlay::closeTop(window->contentHost())) {
            }
            // Unlike a panel, the page is opened again only if the press made it leave. Otherwise
            // the walk goes on in the same one.
            if (nav.top() != page) {
                page = openFreshPage(p);
                if (!page)
                    break;
                // The button belongs to the page, so it has to be taken from the new one.
                save = formEnterKeysOf(page)->button();
            }
        }
        // The break above leaves only the loop over the fields, with a null page, so the walk
        // moves on to the next editor here.
        if (!page)
            continue;

        // Ctrl+Enter from a field of several lines.
        page = openFreshPage(p);
        if (!page)
            continue;
        save = formEnterKeysOf(page)->button();
        // The page itself takes the key when it has no visible, enabled field of several lines.
        QWidget *from = page;
        for (QPlainTextEdit *text : page->findChildren<QPlainTextEdit *>())
            if (text->isVisibleTo(page) && text->isEnabled()) {
                from = text;
                break;
            }
        {
            // The braces end this trace before the checks that follow, so their failures are not
            // labelled with Ctrl+Enter.
            SCOPED_TRACE("Ctrl+Enter on " + from->objectName().toStdString());
            QSignalSpy clicks(save, &QAbstractButton::clicked);
            from->setFocus();
            QTest::keyClick(from, Qt::Key_Return, Qt::ControlModifier);
            settle();
            // Always one click, with no look at the enabled state: the save button of a page just
            // opened must be ready to press.
            EXPECT_EQ(clicks.size(), 1);
        }

        // Untouched: Escape and the mouse's back button leave at once.
        for (const bool mouseBack : {false, true}) {
            // A page that has been left cannot be tried again, so each of the two ways gets its
            // own.
            page = openFreshPage(p);
            // Ends only this loop. The part with typed text opens a page of its own.
            if (!page)
                break;
            EXPECT_FALSE(page->hasUnsavedChanges()) << "as it opened";
            if (mouseBack) {
                // The page goes at the press; the release reaches the window.
                QTest::mousePress(QApplication::focusWidget(), Qt::BackButton);
                QTest::mouseRelease(window.get(), Qt::BackButton);
            } else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
            EXPECT_NE(nav.top(), page) << (mouseBack ? "back" : "Escape") << " leaves an untouched page";
            EXPECT_NE(topName(), QStringLiteral("discardChangesDialog"));
        }

        // Typed into: each way out asks; "ادامه ویرایش" keeps the text, "کنار گذاشتن" leaves.
        page = openFreshPage(p);
        if (!page)
            continue;
        // The page's first focus serves as the field, and the ASSERT guards the reads of its text
        // below.
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        typeInto(field, QStringLiteral("۱"));
        settle();
        EXPECT_TRUE(page->hasUnsavedChanges());
        // The reference for all three rounds: what the field shows after typing, in whatever form
        // it gives it.
        const QString text = field->text();
        const std::initializer_list<std::pair<const char *, std::function<void()>>> closes{
            {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
            {"back", [] { QTest::mousePress(QApplication::focusWidget(), Qt::BackButton); }},
            {"bar", [&page] { shell_test::click(page->appBar()->backButton()); }},
        };
        // The same page goes through all three ways, since each question is answered with keeping
        // the edits.
        for (const auto &close : closes) {
            SCOPED_TRACE(close.first);
            close.second();
            settle();
            ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("keepEditingButton"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            settle();
            // The next round and the read of the field both need this page, so the test stops if
            // it has gone.
            ASSERT_EQ(nav.top(), page) << "the page stays";
            EXPECT_EQ(field->text(), text) << "with what was typed";
        }
        // The last way out is answered with discarding, and only now may the page leave.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        ASSERT_EQ(topName(), QStringLiteral("discardChangesDialog"));
        shell_test::click(shell_test::overlayButton("discardButton"));
        settle();
        EXPECT_NE(nav.top(), page);
    }
}
