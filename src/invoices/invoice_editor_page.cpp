/*
 * Shows the form on which an invoice is written or changed, and saves it to the store. m_state
 * holds the draft: the fields, the date picker, the cost item sheet and the template picker write
 * into it, and rebuildItems() draws the item rows, the shares preview and the total from it after
 * a change to the items. submitInvoice() validates and submits the draft, emits saved and closes
 * the page through the Navigator with the invoice's id, which pushInvoiceEditor() passes to its
 * caller. refresh() reads the building's units and templates anew, and closes the page once its
 * record is gone.
 */
#include "invoices/invoice_editor_page.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/store.h"
#include "invoices/cost_item_sheet.h"
#include "invoices/shares_preview.h"
#include "invoices/template_sheet.h"
#include "kit/bottom_bar.h"
#include "kit/category_style.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/painters.h"
#include "kit/row_or_column.h"
#include "kit/tappable_row.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

constexpr double kItemTitleSize = 14;
constexpr double kSummarySize = 11.5;
constexpr double kItemAmountSize = 14;
constexpr double kEmptyTextSize = 13;
constexpr double kTotalLabelSize = 11.5;
constexpr double kTotalSize = 17;
// Both sizeHint() and paintEvent() of the button below take this size with weight 600; they must
// stay equal, or the label is measured in one font and painted in another.
constexpr double kRemoveSize = 12;

// A small text button in the theme's error colour, read when it paints.
class DangerTextButton : public QAbstractButton {
public:
    DangerTextButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets Tab stop here, which the tab order set in rebuildItems() relies on.
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override
    {
        // The text's measures are rounded up before the margins are added, so a fraction of a
        // pixel never cuts the label: an advance of 30.2 gives a width of 31 + 16 = 47.
        const QFont font = currentTheme().font(kRemoveSize, 600);
        return QSize(qCeil(text_cache::advance(text(), font)) + 16, qCeil(QFontMetricsF(font).height()) + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.scheme.error, 0.10));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // Drawn after the hover fill and before the label, so the ring stays visible on a hovered
        // button.
        if (showsFocusRing(this))
            paintFocusRing(p, QRectF(rect()), 8);
        paintTextLine(p, QRectF(rect()), text(), t.font(kRemoveSize, 600), t.scheme.error, Qt::AlignHCenter,
                      isRightToLeft());
    }
    void changeEvent(QEvent *event) override
    {
        // The hint is measured in the theme's font, so the layout has to ask for it again when the
        // look changes.
        if (event->type() == QEvent::PaletteChange)
            updateGeometry();
        QAbstractButton::changeEvent(event);
    }
    void enterEvent(QEnterEvent *event) override
    {
        // paintEvent() reads underMouse() for the hover fill, so entering and leaving must each
        // ask for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

} // namespace

InvoiceEditorPage::InvoiceEditorPage(AppStore &store, QString buildingId, std::optional<Invoice> invoice,
                                     QWidget *parent)
    : Page(store, parent), m_state(store, buildingId, invoice)
{
    setObjectName(QStringLiteral("invoiceEditorPage"));
    setTitle(m_state.isNew() ? QStringLiteral("صدور فاکتور") : QStringLiteral("ویرایش فاکتور"));
    // One stray Escape must not lose the items typed so far: back, Escape and the
    // window's close ask first.
    setUnsavedCheck([this] { return !m_saving && m_state.hasChanges(); });
    m_templateButton = addAppBarAction(QStringLiteral("bookmarks"), QStringLiteral("استفاده از قالب"),
                                       [this] { pickTemplate(); });
    m_templateButton->setObjectName(QStringLiteral("templateButton"));
    // Hidden until refresh() finds at least one template for the building.
    m_templateButton->hide();

    QVBoxLayout *column = scrollColumn();
    column->setSpacing(14);

    m_title = new FormField(QStringLiteral("عنوان فاکتور *"), QStringLiteral("title"));
    m_title->setObjectName(QStringLiteral("invoiceTitleField"));
    m_title->setHint(QStringLiteral("مثلاً: هزینه‌های مردادماه"));
    m_title->setText(m_state.title);
    // Typing goes straight into the draft, so hasChanges() can see it before anything is saved.
    // The field was filled before this connection was made.
    connect(m_title, &FormField::textEdited, this, [this] { m_state.title = m_title->text(); });
    column->addWidget(m_title);

    m_dateButton = new QPushButton;
    m_dateButton->setObjectName(QStringLiteral("dateButton"));
    m_dateButton->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_dateButton, ButtonVariant::outlined);
    setThemedIcon(m_dateButton, QStringLiteral("calendar_month"), TextTone::primary, 20);
    m_dateButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setButtonContentAtStart(m_dateButton);
    connect(m_dateButton, &QPushButton::clicked, this, [this] { pickDate(); });
    column->addWidget(m_dateButton);

    m_note = new FormField(QStringLiteral("یادداشت فاکتور (مثلاً اطلاعات کامل قبض)"), QString(), 8);
    m_note->setObjectName(QStringLiteral("invoiceNoteField"));
    m_note->setText(m_state.note);
    m_note->setLineRange(2, 8); // two lines at least, and it grows with the text up to eight
    connect(m_note, &FormField::textEdited, this, [this] { m_state.note = m_note->text(); });
    column->addWidget(m_note);
    // Enter in the title moves on to the note (Tab goes by the date first); Ctrl+Enter in
    // either saves (setEnterButton).
    enterMovesOn(m_title->input(), m_note->input());

    m_addButton = new QPushButton(QStringLiteral("افزودن هزینه"));
    m_addButton->setObjectName(QStringLiteral("addItemButton"));
    setButtonVariant(m_addButton, ButtonVariant::text);
    setThemedIcon(m_addButton, QStringLiteral("add"), TextTone::primary, 20);
    m_addButton->setCursor(Qt::PointingHandCursor);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addItem(); });
    column->addWidget(new SectionHeader(QStringLiteral("اقلام هزینه"), m_addButton));

    m_itemsCard = makeCard();
    m_itemsCard->setObjectName(QStringLiteral("itemsCard"));
    m_itemsLayout = new QVBoxLayout(m_itemsCard);
    m_itemsLayout->setContentsMargins(10, 8, 10, 8);
    m_itemsLayout->setSpacing(0);
    column->addWidget(m_itemsCard);

    m_empty = makeCard();
    m_empty->setObjectName(QStringLiteral("emptyItems"));
    {
        auto *box = new QVBoxLayout(m_empty);
        box->setContentsMargins(20, 28, 20, 28);
        box->setSpacing(10);
        auto *icon = new IconLabel(QStringLiteral("playlist_add"), 48, TextTone::primary, m_empty);
        // The colour is a value worked out from the theme's primary at 60 percent, not a tone, so
        // it has to be worked out again at each theme change.
        icon->setColor(withOpacity(currentTheme().primary(), 0.6));
        onThemeChanged(icon, [icon] { icon->setColor(withOpacity(currentTheme().primary(), 0.6)); });
        box->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new TextLabel(
            QStringLiteral(
                "هزینه‌ای اضافه نشده است.\nمثلاً: قبض برق، تعمیر پمپ آب، نظافت…"),
            kEmptyTextSize, 400, m_empty);
        text->setTone(TextTone::muted);
        text->setLineHeight(1.8);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        box->addWidget(text);
    }
    column->addWidget(m_empty);

    m_previewHeader = new SectionHeader(preview_texts::kHeading);
    column->addWidget(m_previewHeader);
    m_preview = new SharesPreview;
    column->addWidget(m_preview);
    // Takes up the height left over, so a short form stays at the top of the page.
    column->addStretch(1);
    setBodyPadding(12, 24);

    // The bottom bar, fixed under the scrolling column.
    m_bottomBar = new BottomBar(this);
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
    {
        // The total beside the button, or above it where the two do not fit side by side.
        auto *row = new RowOrColumn(m_bottomBar, 16);
        auto *totals = new QVBoxLayout;
        totals->setSpacing(2);
        auto *label = new TextLabel(QStringLiteral("جمع فاکتور"), kTotalLabelSize, 400, m_bottomBar);
        label->setTone(TextTone::muted);
        totals->addWidget(label);
        // Starts at 0; rebuildItems() puts in the draft's total.
        m_total = new MoneyText(0, kTotalSize, std::nullopt, 700, m_bottomBar);
        m_total->setObjectName(QStringLiteral("invoiceTotal"));
        totals->addWidget(m_total);
        row->addLayout(totals);
        m_save = new QPushButton(
            m_state.isNew() ? QStringLiteral("صدور فاکتور") : QStringLiteral("ذخیره تغییرات"), m_bottomBar);
        m_save->setObjectName(QStringLiteral("saveButton"));
        setButtonVariant(m_save, ButtonVariant::filled);
        setThemedIcon(m_save, QStringLiteral("check"), TextTone::onPrimary, 20);
        m_save->setCursor(Qt::PointingHandCursor);
        // Together with the stretch of 1 below, this gives the button the width that the total
        // leaves free.
        m_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_save, &QPushButton::clicked, this, [this] { submitInvoice(); });
        row->addWidget(m_save, 1);
    }
    setBottomBar(m_bottomBar);
    setEnterButton(m_save);
    placeBottomBar();
    showDate();
    // Must come after the whole form is built: it uses the add and save buttons for the tab order,
    // and the cards, the preview and the total. m_units is not filled here but in refresh(), which
    // then builds the rows and the preview again.
    rebuildItems();
    // A new invoice starts at its title: the page's focus goes there.
    if (m_state.isNew())
        setFocusProxy(m_title->lineEdit());
}

// Leaves the title, note and date as they are, so a change in the store does not overwrite what is
// being typed.
void InvoiceEditorPage::refresh()
{
    if (!store().building(m_state.buildingId()))
        return closeBecauseRecordIsGone();
    // A new invoice has no record in the store yet, so only an edited one can be found missing.
    if (!m_state.isNew() && !store().invoice(m_state.invoiceId()))
        return closeBecauseRecordIsGone();
    // Must be read before rebuildItems(), which passes the units to the preview; the cost item
    // sheets get them too.
    m_units = unitsOfBuilding(store(), m_state.buildingId());
    m_templateButton->setVisible(!store().templatesByBuilding(m_state.buildingId()).isEmpty());
    rebuildItems();
}

// Throws away every row and builds the list anew from the draft, so no row has to be kept in step
// with its item. Whatever changes the items must call this afterwards, or the rows, the preview
// and the total show the old state.
void InvoiceEditorPage::rebuildItems()
{
    for (QWidget *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    // A deleted row drops out of the layout by itself, so what is left to take here is the
    // dividers. takeAt() gives up the layout item but does not delete its widget; both are
    // deleted, the widget first because it is reached through the item.
    while (QLayoutItem *item = m_itemsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<InvoiceItem> &items = m_state.items();
    QWidget *previous = m_addButton;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const InvoiceItem &item = items[i];
        // Dividers stand only between rows: three items get two.
        if (i > 0)
            m_itemsLayout->addWidget(makeDivider(m_itemsCard));
        // The handlers keep the item's id, not its index, and look up the position when pressed.
        // An id that is no longer in the draft does nothing.
        const QString id = item.id;
        // A tap anywhere but on its remove button opens the item.
        auto *row = new TappableRow(
            [this, id] {
                for (qsizetype k = 0; k < m_state.items().size(); ++k)
                    if (m_state.items()[k].id == id)
                        return editItem(k);
            },
            0.04, m_itemsCard);
        row->setObjectName(QStringLiteral("itemRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 10, 6, 10);
        line->setSpacing(12);
        line->addWidget(new CategoryIcon(item.category, 40, row), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        // An item without a title of its own goes by the label of its category.
        auto *title = new TextLabel(item.title.isEmpty() ? categoryByKey(item.category).label : item.title,
                                    kItemTitleSize, 600, row);
        title->setObjectName(QStringLiteral("itemTitle"));
        title->setWordWrap(true);
        // Without an explicit minimum the label's own minimum size would hold the row wide; with 1
        // it can shrink in a narrow window and wrap instead. The same goes for the summary below.
        title->setMinimumWidth(1);
        texts->addWidget(title);
        auto *summary =
            new TextLabel(toPersianDigits(itemSummaryLine(store(), item)), kSummarySize, 400, row);
        summary->setObjectName(QStringLiteral("itemSummary"));
        summary->setTone(TextTone::muted);
        summary->setWordWrap(true);
        summary->setMinimumWidth(1);
        texts->addWidget(summary);
        line->addLayout(texts, 1);
        auto *ends = new QVBoxLayout;
        ends->setSpacing(2);
        ends->addWidget(new MoneyText(item.amount, kItemAmountSize, std::nullopt, 700, row), 0,
                        Qt::AlignTrailing);
        auto *remove = new DangerTextButton(texts::kDelete, row);
        remove->setObjectName(QStringLiteral("removeItemButton"));
        connect(remove, &QAbstractButton::clicked, this, [this, id] {
            for (qsizetype k = 0; k < m_state.items().size(); ++k)
                if (m_state.items()[k].id == id)
                    return removeItem(k);
        });
        ends->addWidget(remove, 0, Qt::AlignTrailing);
        line->addLayout(ends);
        m_itemsLayout->addWidget(row);
        m_rows.append(row);
        // Tab goes through the rows in their order, each row before its remove
        // button, and on to the save button after the last.
        setTabOrder(previous, row);
        setTabOrder(row, remove);
        // Each pass moves the save button behind the newest remove button. With two items the
        // first pass gives add, row 1, remove 1, save; the second puts row 2 and remove 2 between
        // remove 1 and save.
        setTabOrder(remove, m_save);
        previous = remove;
    }
    const bool any = !items.isEmpty();
    m_itemsCard->setVisible(any);
    m_empty->setVisible(!any);
    m_previewHeader->setVisible(any);
    m_preview->setVisible(any);
    // With no items the preview is hidden and keeps its former data, which is replaced before it
    // shows content for a new item.
    if (any)
        m_preview->setData(items, m_units);
    // Set for an empty list as well, so the bar also follows the removal of the last item.
    m_total->setAmount(m_state.total());
}

void InvoiceEditorPage::showDate()
{
    m_dateButton->setText(formatJalaliLong(m_state.date));
}

// Passing no item to the sheet asks for a new one; the draft changes only when the sheet calls
// back with it.
void InvoiceEditorPage::addItem()
{
    showCostItemSheet(this, m_units, m_state.invoiceId(), m_state.items(), std::nullopt,
                      [this](const InvoiceItem &item) {
                          m_state.addItem(item);
                          rebuildItems();
                      });
}

void InvoiceEditorPage::editItem(qsizetype index)
{
    // The index is used directly on the list below, so one outside it must stop here; with two
    // items only 0 and 1 pass.
    if (index < 0 || index >= m_state.items().size())
        return;
    showCostItemSheet(this, m_units, m_state.invoiceId(), m_state.items(), m_state.items()[index],
                      [this](const InvoiceItem &item) {
                          // The position is looked up again by id, since the list may have changed
                          // while the sheet was open. This needs the sheet to return the item
                          // under the same id; if none matches, the draft keeps its items as they
                          // are.
                          for (qsizetype k = 0; k < m_state.items().size(); ++k) {
                              if (m_state.items()[k].id == item.id) {
                                  m_state.replaceItem(k, item);
                                  break;
                              }
                          }
                          rebuildItems();
                      });
}

void InvoiceEditorPage::removeItem(qsizetype index)
{
    // The rows are rebuilt only when the draft reports that an item was really taken out.
    if (m_state.removeItem(index))
        rebuildItems();
}

void InvoiceEditorPage::pickDate()
{
    // The picker is not given the page, so its answer may arrive after the page is gone; the
    // guarded pointer is then null and the answer is dropped. An answer without a date leaves the
    // draft's date alone.
    QPointer<InvoiceEditorPage> self(this);
    pickJalaliDate(QDateTime::fromMSecsSinceEpoch(m_state.date), [self](std::optional<QDateTime> picked) {
        if (!self || !picked)
            return;
        self->m_state.date = picked->toMSecsSinceEpoch();
        self->showDate();
    });
}

void InvoiceEditorPage::pickTemplate()
{
    pickInvoiceTemplate(this, store(), templatesOfBuilding(store(), m_state.buildingId()),
                        [this](const InvoiceTemplate &tpl) {
                            m_state.applyTemplate(store(), tpl);
                            // The template may have changed the draft's title behind the field's
                            // back; the field is written only when the two differ, so an unchanged
                            // one is not disturbed.
                            if (m_title->text() != m_state.title)
                                m_title->setText(m_state.title);
                            rebuildItems();
                        });
}

void InvoiceEditorPage::submitInvoice()
{
    if (m_saving)
        return;
    // Read from the fields once more, so what is validated and saved is what they show, even if an
    // edit was not reported through textEdited.
    m_state.title = m_title->text();
    m_state.note = m_note->text();
    // Runs before the button is disabled, so a refused draft returns with nothing to undo.
    if (const std::optional<QString> message = m_state.validate())
        return showSnack(*message);
    // Disabled while the store writes (a second press must not add the invoice
    // twice). Disabling the focused button hands the focus on, so it is taken back
    // when the page stays open: the next key press is another save, not a remove.
    m_saving = true;
    // Must be asked before the button is disabled, because a disabled button no longer has the
    // focus.
    const bool hadFocus = m_save->hasFocus();
    m_save->setEnabled(false);
    const SubmitOutcome outcome = m_state.submit(store());
    m_saving = false;
    if (outcome.kind == SubmitOutcome::saved) {
        // A copy of its own, needed after the signal for closing the page.
        const QString id = outcome.invoice->id;
        QPointer<InvoiceEditorPage> self(this);
        Q_EMIT saved(id);
        // A slot connected to saved may delete the page; from here on no member may be touched
        // unless the pointer still holds.
        if (!self)
            return;
        Navigator *navigator = Navigator::instance();
        // As the top page it is popped with the id as its result. With another page above it,
        // pop() would take that one away, so this page is removed by itself.
        if (navigator && navigator->top() == this)
            navigator->pop(id);
        else if (navigator)
            navigator->remove(this);
        return;
    }
    // Reached only when nothing was saved. Enabling comes before setFocus(), which has no effect
    // on a disabled button.
    m_save->setEnabled(true);
    if (hadFocus)
        m_save->setFocus(Qt::OtherFocusReason);
    // A refused draft gets the plain message, as after validate() above; every other failure is
    // shown in the danger colour.
    if (outcome.kind == SubmitOutcome::invalid)
        showSnack(outcome.message);
    else
        showSnack(outcome.message, kDangerColor);
}

void InvoiceEditorPage::placeBottomBar()
{
    // The side margins come from the page's own padding, and the top one adds the height of the
    // bar's shadow so the content starts below it. The constructor calls this once the bar exists,
    // and resizeEvent() repeats it.
    const QMargins pad = padding(0, 0);
    if (QLayout *row = m_bottomBar->layout())
        row->setContentsMargins(pad.left(), BottomBar::kShadowHeight + 12, pad.right(), 12);
}

void InvoiceEditorPage::resizeEvent(QResizeEvent *event)
{
    // Page handles the new size first, so padding() is asked afterwards.
    Page::resizeEvent(event);
    placeBottomBar();
}

void pushInvoiceEditor(AppStore &store, const QString &buildingId, const std::optional<Invoice> &invoice,
                       std::function<void(const QString &)> onSaved)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator)
        return;
    // submitInvoice() pops the page with the saved id, which arrives here as the result; an
    // invalid result means there is no id to report, and onSaved is not called. onSaved may be
    // empty.
    navigator->push(new InvoiceEditorPage(store, buildingId, invoice), [onSaved](const QVariant &result) {
        if (onSaved && result.isValid())
            onSaved(result.toString());
    });
}

} // namespace ravelto::ui
