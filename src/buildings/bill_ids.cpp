/*
 * Shows a building's saved bill identifiers as cards and edits them in a sheet. The tab rebuilds
 * its cards from the store whenever its listener fires, so the editor only saves or deletes and
 * leaves the list alone. Cards and the empty state open the same editor, whose callbacks run after
 * the opening function has returned and therefore keep their state in shared or guarded captures.
 * A scan hides the sheet's overlay, runs the scan page, and comes back through a callback that
 * shows the overlay again and fills the fields.
 */
#include "buildings/bill_ids.h"

#include "buildings/bill_scan_page.h"
#include "core/bill_id_form.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/category_style.h"
#include "kit/chip_flow.h"
#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/store_listener.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace ravelto::ui {
namespace {

constexpr int kCategoryChipGap = 8; // between chips, along a line and between lines
constexpr double kCategoryChipIcon = 17;

// Holds the replacement launcher in a function-local static, returned by reference so that
// setBillScanLauncher can write it and launchScan can read it. It stays empty until set, and empty
// means the navigator is used.
BillScanLauncher &scanLauncher()
{
    static BillScanLauncher launcher;
    return launcher;
}

// Calls done with the scanned text, or with none when there is no result. A launcher that has been
// set replaces the navigator path completely.
void launchScan(AppStore &store, std::function<void(std::optional<QString>)> done)
{
    if (scanLauncher()) {
        scanLauncher()(std::move(done));
        return;
    }
    Navigator *nav = Navigator::instance();
    // Without a navigator no page can be pushed, but done must still run: the editor has already
    // hidden its overlay and shows it again only inside that callback.
    if (!nav) {
        done(std::nullopt);
        return;
    }
    // The page pops with the raw code as its result. A result that is not valid turns into none,
    // which lets the callback tell going back from a scanned text.
    nav->push(new BillScanPage(store), [done](const QVariant &result) {
        done(result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt);
    });
}

// One identifier on a rounded tint of the primary colour: label, value and a copy button.
class IdentifierRow : public QWidget {
public:
    IdentifierRow(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_StyledBackground, false);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 6, 6);
        row->setSpacing(8);
        auto *name = new TextLabel(label, 11.5, 400, this);
        name->setOpacity(0.6);
        row->addWidget(name);
        // The digits are shown in Persian and isolated left to right, so a long number keeps its
        // digit order inside the right-to-left row.
        auto *text = new TextLabel(ltrIsolate(toPersianDigits(value)), 14, 700, this);
        QFont f = text->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        text->setFont(f);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        auto *copy = new QToolButton(this);
        copy->setObjectName(QStringLiteral("copyButton"));
        copy->setAutoRaise(true);
        copy->setToolTip(QStringLiteral("کپی ") + label);
        setThemedIcon(
            copy, QStringLiteral("content_copy"), [] { return currentTheme().primary(); }, 18);
        copy->setCursor(Qt::PointingHandCursor);
        // Hands over the stored value, not the text on screen: an identifier stored as 123 is
        // shown as ۱۲۳ but passed on as 123. Both strings are captured by copy, because the
        // constructor's references are gone by the time of a click.
        connect(copy, &QToolButton::clicked, this, [label, value] { copyToClipboard(label, value); });
        row->addWidget(copy);
    }

protected:
    // The tint is read from the current theme at each paint, so the row keeps no colour of its own
    // that could go stale.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(currentTheme().primary(), 0.06));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

// Passing an empty function brings back the default, since launchScan tests the stored one before
// calling it.
void setBillScanLauncher(BillScanLauncher launcher)
{
    scanLauncher() = std::move(launcher);
}

// ---- card ----

BillIdCard::BillIdCard(AppStore &store, const BillIdEntry &entry, QWidget *parent)
    : QFrame(parent), m_store(store), m_entry(entry)
{
    setObjectName(QStringLiteral("billIdCard"));
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new CategoryIcon(entry.category, 40, this));
    header->addWidget(new TextLabel(entry.title, 14.5, 700, this), 1);
    header->addWidget(themedIconLabel(
        QStringLiteral("edit"), 16, [] { return withOpacity(currentTheme().onSurface(), 0.35); }, this));
    column->addLayout(header);
    column->addWidget(new IdentifierRow(QStringLiteral("شناسه قبض"), entry.billId, this));
    // The payment identifier is optional. Leaving its row out also avoids a copy button with
    // nothing to copy.
    if (!entry.payId.isEmpty())
        column->addWidget(new IdentifierRow(QStringLiteral("شناسه پرداخت"), entry.payId, this));
    if (!entry.note.isEmpty()) {
        auto *note = new TextLabel(entry.note, 12, 400, this);
        note->setOpacity(0.55);
        note->setLineHeight(1.7);
        note->setWordWrap(true);
        column->addWidget(note);
    }
}

// Opens the editor only if the left button is let go inside the card, so dragging off it cancels.
// The editor gets the card's own copy of the entry, taken when the card was built.
void BillIdCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showBillIdEditor(m_store, m_entry.buildingId, m_entry);
    QFrame::mouseReleaseEvent(event);
}

// ---- tab ----

BillIdsTab::BillIdsTab(AppStore &store, QString buildingId, QWidget *parent)
    : QWidget(parent), m_store(store), m_buildingId(std::move(buildingId))
{
    setObjectName(QStringLiteral("billIdsTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_empty = new EmptyState(
        QStringLiteral("qr_code"), QStringLiteral("هنوز شناسه‌ای ثبت نشده"),
        QStringLiteral(
            "شناسه قبض و شناسه پرداخت قبض‌های آب، برق، گاز و…\nرا اینجا ذخیره کنید تا همیشه در دسترس و قابل "
            "کپی باشند."),
        QStringLiteral("شناسه جدید"), [this] { showBillIdEditor(m_store, m_buildingId); },
        QStringLiteral("qr_code"), this);
    outer->addWidget(m_empty);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(scroll);
    // Created without a parent because setWidget() makes the scroll area its owner. Its layout is
    // m_column, which is how refresh() finds the cards' parent.
    auto *content = new QWidget;
    scroll->setWidget(content);
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(12);
    outer->addWidget(scroll);
    m_scroll = scroll;
    // Connected only now because refresh() uses m_empty, m_scroll and m_column, which must all be
    // set. The listener reports later changes, so the first fill is called by hand.
    new StoreListener(m_store, this, [this] { refresh(); });
    refresh();
}

void BillIdsTab::refreshNow()
{
    refresh();
}

// Lists the cards currently in the tab, leaving out any that are hidden. It asks isHidden() rather
// than isVisible(), so cards still count while the tab itself is not on screen.
QList<BillIdCard *> BillIdsTab::cards() const
{
    QList<BillIdCard *> out;
    for (BillIdCard *c : findChildren<BillIdCard *>()) {
        if (!c->isHidden())
            out.append(c);
    }
    return out;
}

// The padding is worked out from the tab's width, so it has to be set again at each new size.
void BillIdsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_column->setContentsMargins(besideScrollBar(pagePadding(this, 16, 100), m_scroll));
}

// Empties the column and builds a card for each entry, in the order the store gives them. Exactly
// one of the empty state and the scroll area is shown. Pointers taken from cards() should not be
// kept across a store change, since the cards are replaced here.
void BillIdsTab::refresh()
{
    m_column->setContentsMargins(besideScrollBar(pagePadding(this, 16, 100), m_scroll));
    const QList<BillIdEntry> entries = m_store.billIdsOfBuilding(m_buildingId);
    m_empty->setVisible(entries.isEmpty());
    m_scroll->setVisible(!entries.isEmpty());
    clearLayout(m_column);
    for (const BillIdEntry &e : entries)
        m_column->addWidget(new BillIdCard(m_store, e, m_column->parentWidget()));
    // The stretch goes in last and takes the spare height, so a few cards stay at the top instead
    // of spreading out.
    m_column->addStretch(1);
}

// ---- editor ----

Overlay *showBillIdEditor(AppStore &store, const QString &buildingId, const std::optional<BillIdEntry> &entry)
{
    // The absence of an entry decides the mode: it selects the title and button texts, leaves out
    // the delete action, and is handed to saveBillId with the record.
    const bool isNew = !entry.has_value();
    auto *sheet = new FormSheet(isNew ? QStringLiteral("ثبت شناسه قبض") : QStringLiteral("ویرایش شناسه قبض"));
    sheet->setObjectName(QStringLiteral("billIdEditor"));
    // The chosen category is shared by the chip, scan and save callbacks, which all run after this
    // function has returned. A local variable would be gone by then, and separate copies would not
    // see each other's changes.
    auto category = std::make_shared<QString>(entry ? entry->category : QStringLiteral("water"));

    // Category chips, wrapping onto as many lines as the width needs.
    auto *chipsBox = new QWidget;
    chipsBox->setObjectName(QStringLiteral("categoryChips"));
    auto *chips = new ChipFlow(chipsBox, kCategoryChipGap, kCategoryChipGap);
    QList<QPair<QString, ChoiceChip *>> chipList;
    for (const CategoryInfo &info : pickerCategories()) {
        const CategoryStyle style = categoryStyle(info.key);
        auto *chip = new ChoiceChip(info.label, chipsBox);
        chip->setChipIcon(style.icon, kCategoryChipIcon);
        chip->setChipIconColor(style.color);
        chip->setObjectName(QStringLiteral("category_") + info.key);
        chips->addWidget(chip);
        chipList.append({info.key, chip});
    }
    sheet->addRow(chipsBox);

    auto *scan = new QPushButton(QStringLiteral("اسکن بارکد قبض (شناسه‌ها + مبلغ)"));
    scan->setObjectName(QStringLiteral("scanButton"));
    setThemedIcon(
        scan, QStringLiteral("qr_code_scanner"), [] { return currentTheme().primary(); }, 20);
    setButtonVariant(scan, ButtonVariant::tonal);
    sheet->addRow(scan);

    FormField *title = sheet->addField(QStringLiteral("عنوان *"), QStringLiteral("title"));
    FormField *billId = sheet->addField(QStringLiteral("شناسه قبض *"), QStringLiteral("qr_code"));
    FormField *payId = sheet->addField(QStringLiteral("شناسه پرداخت (اختیاری)"), QStringLiteral("pin"));
    FormField *note = sheet->addField(QStringLiteral("یادداشت"), QStringLiteral("notes"), 3);
    title->setObjectName(QStringLiteral("titleField"));
    billId->setObjectName(QStringLiteral("billIdField"));
    payId->setObjectName(QStringLiteral("payIdField"));
    note->setObjectName(QStringLiteral("noteField"));
    // Identifiers are typed left to right even in the right-to-left sheet. The digits hint only
    // suggests a keyboard and does not filter the input.
    for (FormField *f : {billId, payId}) {
        f->setLeftToRight();
        f->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    sheet->chainFocus({title, billId, payId, note});
    if (entry) {
        title->setText(entry->title);
        billId->setText(toPersianDigits(entry->billId));
        payId->setText(toPersianDigits(entry->payId));
        note->setText(entry->note);
    }

    // Keeps the shared key, the chips and the title's hint in step, so each change of category
    // should go through here. Comparing every chip with the key leaves at most the matching one
    // selected.
    auto selectCategory = [category, chipList, title](const QString &key) {
        *category = key;
        for (const auto &[k, chip] : chipList)
            chip->setSelected(k == key);
        title->setHint(categoryByKey(key).label);
    };
    selectCategory(*category);
    // The key is copied into each callback because the loop's name refers to an element of the
    // local list. Without the copy it would dangle once the function returns.
    for (const auto &[key, chip] : chipList)
        QObject::connect(chip, &ChoiceChip::clicked, chip,
                         [selectCategory, key = key] { selectCategory(key); });

    // The sheet can be destroyed while a scan or a confirmation is still open. The callbacks test
    // this pointer first, since the raw field pointers are of use only while the sheet lives.
    QPointer<FormSheet> guard(sheet);
    QObject::connect(
        scan, &QPushButton::clicked, sheet, [&store, guard, category, title, billId, payId, note] {
            Overlay *overlay = Overlay::of(guard);
            if (overlay)
                overlay->hide(); // the scan page shows below the sheet's layer
            launchScan(store, [guard, category, title, billId, payId, note](std::optional<QString> text) {
                if (!guard)
                    return;
                // Done before the result is looked at, so the editor also returns when the manager
                // went back without a code.
                if (Overlay *o = Overlay::of(guard))
                    o->show();
                if (!text)
                    return;
                const std::optional<BillBarcode> scanned = parseBillBarcode(*text);
                if (!scanned) {
                    showSnack(billScanRefusedMessage());
                    return;
                }
                // The scan is merged into what the fields hold now, not into the entry the editor
                // opened with, so text typed before scanning is taken into account.
                BillIdFields fields{title->text(), billId->text(), payId->text(), note->text(), *category};
                fields = applyBillScan(fields, *scanned, categoryByKey(*category).label);
                title->setText(fields.title);
                billId->setText(fields.billId);
                payId->setText(fields.payId);
                note->setText(fields.note);
                showSnack(billScanMessage(*scanned), kSuccessColor);
            });
        });

    auto close = [guard] {
        if (guard)
            if (Overlay *o = Overlay::of(guard))
                o->finish();
    };
    auto save = [&store, buildingId, entry, isNew, category, title, billId, payId, note, close] {
        // Both checks run before either can stop the save, so two wrong fields are marked at once.
        // An empty string means no error.
        const QString titleError = validateBillTitle(title->text());
        const QString idError = validateBillIdentifier(billId->text());
        title->setError(titleError);
        billId->setError(idError);
        if (!titleError.isEmpty() || !idError.isEmpty())
            return;
        // The existing entry, if there is one, is passed as the base of the record, and a null
        // pointer stands for a new one.
        const BillIdEntry saved =
            billIdFromFields({title->text(), billId->text(), payId->text(), note->text(), *category},
                             buildingId, entry ? &*entry : nullptr, nowMillis());
        store.saveBillId(saved, isNew);
        close();
    };
    // Stays empty for a new entry, so the sheet is given no delete action. For an existing one,
    // the deletion and the closing happen only after the confirmation is answered with yes.
    std::function<void()> remove;
    if (entry) {
        remove = [&store, entry, close] {
            confirmDialog(QStringLiteral("شناسه «") + entry->title + QStringLiteral("» حذف شود؟"),
                          QStringLiteral("حذف شناسه"), [&store, id = entry->id, close](bool yes) {
                              if (!yes)
                                  return;
                              store.deleteBillId(id);
                              close();
                          });
        };
    }
    sheet->setButtons(isNew ? QStringLiteral("ثبت شناسه") : QStringLiteral("ذخیره"), save, remove);
    Overlay *overlay = Overlay::open(sheet, {}, sheet->overlayOptions());
    title->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
