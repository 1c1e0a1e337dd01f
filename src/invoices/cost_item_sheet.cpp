/*
 * Shows the sheet in which one cost item of an invoice is added or edited. The controls write what
 * the user enters into m_state, and nearly all of them then call sync(), which brings selections,
 * hints, visible sections and the shares preview in line with it; the state, not the widgets,
 * decides what is shown. The preview is fed the invoice's items with the current draft put among
 * them. confirm() has the state build the item, shows its refusal or passes the item to the
 * caller's callback, and then closes the overlay.
 */
#include "invoices/cost_item_sheet.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/records.h"
#include "invoices/invoice_editor_state.h"
#include "invoices/shares_preview.h"
#include "invoices/unit_subset_selector.h"
#include "kit/category_style.h"
#include "kit/chip_flow.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/input_formatters.h"
#include "kit/layout.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

constexpr double kHeadingSize = 17;
constexpr double kSectionSize = 13.5;
constexpr double kHintSize = 11.5;
constexpr double kWordsSize = 12;
constexpr double kUnitChipSize = 12;
constexpr double kWeightLabelSize = 12.5;
constexpr double kChipLabelSize = 13;
constexpr double kChipIcon = 18;
constexpr int kWeightFieldWidth = 140;
// Shares of the window's height: the sheet opens at the first and drags between the others.
constexpr double kSheetOpenHeight = 0.85;
constexpr double kSheetMinHeight = 0.25;
constexpr double kSheetMaxHeight = 0.95;
const QColor kWarning(0xF5, 0x9E, 0x0B);

// The number is preferred, with its digits made Persian; a unit without one shows its name as it
// is.
QString unitChipLabel(const Unit &unit)
{
    return unit.unitNumber.isEmpty() ? unit.name : QStringLiteral("واحد ") + toPersianDigits(unit.unitNumber);
}

// An empty icon name gives a button with its label only, as the toggle button of the units uses
// it.
QPushButton *textButton(const QString &label, const QString &icon, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(name);
    setButtonVariant(button, ButtonVariant::text);
    button->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty())
        setThemedIcon(button, icon, TextTone::primary, 18);
    return button;
}

} // namespace

// ---- IconChip ----

IconChip::IconChip(const QString &label, const QString &icon, std::function<QColor()> iconColor,
                   QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_iconColor(std::move(iconColor))
{
    // The icon's colour comes as a function and is asked for at each paint, so that it follows the
    // theme. It is called whenever an unselected chip has an icon, so such a chip needs a callable
    // one.
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the chip when the pointer enters or leaves, which the hover fill in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    // Space or a click picks it; Enter on it confirms the sheet.
    markChoiceButton(this);
}

// A click does not select the chip by itself: the handler changes the sheet's state, and sync()
// then sets each chip from it. As sync() passes over all chips after nearly every change, those
// that stay as they are skip the repaint.
void IconChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// Padding, icon with a gap of 6, text and padding, rounded up so that the label is not cut. A text
// 50 wide beside an unscaled icon gives 12 + 24 + 50 + 14 = 100. paintEvent takes 12 off each side
// and 24 for the icon, which leaves 52 for those 50. The paddings and the gap here must be kept in
// step with the ones there.
QSize IconChip::sizeHint() const
{
    const Theme &t = currentTheme();
    const QFont font = t.font(kChipLabelSize, 600);
    const double icon = m_icon.isEmpty() ? 0 : t.scaled(kChipIcon) + 6;
    return QSize(int(std::ceil(12 + icon + text_cache::advance(text(), font) + 14)),
                 int(std::ceil(QFontMetricsF(font).height() + 16)));
}

// The hint is worked out from the theme's font and scale, so after a palette or style change the
// layout has to ask for it again.
void IconChip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void IconChip::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that a border one pixel wide falls inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // No more than half the height, where the ends are already full half circles: a radius of 20
    // on a rectangle 32 high becomes 16.
    const double radius = std::min(t.chipRadius, r.height() / 2);
    // In high contrast both states get a border, so a chip is not told from its surroundings by
    // its fill alone.
    if (m_selected) {
        p.setPen(t.highContrast ? QPen(t.scheme.onSurface, 1.2) : QPen(Qt::NoPen));
        p.setBrush(t.primary());
    } else {
        p.setPen(t.highContrast ? QPen(t.scheme.outline, 1) : QPen(Qt::NoPen));
        p.setBrush(underMouse() ? withOpacity(t.onSurface(), 0.10) : t.scheme.surfaceContainerHigh);
    }
    p.drawRoundedRect(r, radius, radius);
    // On the filled chip a ring in the fill's colour would not show.
    if (showsFocusRing(this))
        paintFocusRing(p, r, radius, m_selected ? t.onPrimary() : focusRingColor());
    const bool rtl = isRightToLeft();
    const QColor fg = m_selected ? t.onPrimary() : t.onSurface();
    QRectF row = QRectF(rect()).adjusted(12, 0, -12, 0);
    // The icon takes the start side, the right one in a right-to-left layout, and the text row is
    // then shortened on that same side by the icon and its gap.
    if (!m_icon.isEmpty()) {
        const double size = t.scaled(kChipIcon);
        const QRectF slot = rtl ? QRectF(row.right() - size, row.top(), size, row.height())
                                : QRectF(row.left(), row.top(), size, row.height());
        drawIcon(p, slot, m_icon, m_selected ? t.onPrimary() : m_iconColor(), size);
        row = rtl ? row.adjusted(0, 0, -(size + 6), 0) : row.adjusted(size + 6, 0, 0, 0);
    }
    paintTextLine(p, row, text(), t.font(kChipLabelSize, 600), fg, Qt::AlignLeading, rtl);
}

// ---- the sheet ----

TextLabel *CostItemSheet::sectionTitle(const QString &text)
{
    // Made as a child of m_body, which must therefore exist before the first call; the same holds
    // for hint().
    auto *label = new TextLabel(text, kSectionSize, 700, m_body);
    label->setWordWrap(true);
    return label;
}

TextLabel *CostItemSheet::hint(const QString &text)
{
    auto *label = new TextLabel(text, kHintSize, 400, m_body);
    label->setTone(TextTone::muted);
    label->setLineHeight(1.7);
    label->setWordWrap(true);
    return label;
}

// Builds the controls from top to bottom. Each field is filled from the state before its signal is
// connected, so no handler, and no sync(), runs while later widgets are still missing. The new
// item's id is made once here, so the preview and each confirm attempt work with the same one.
CostItemSheet::CostItemSheet(QList<Unit> units, const QString &invoiceId, QList<InvoiceItem> invoiceItems,
                             const std::optional<InvoiceItem> &existing, Confirmed onConfirmed,
                             QWidget *parent)
    : QWidget(parent), m_state(std::move(units), invoiceId, existing),
      m_invoiceItems(std::move(invoiceItems)), m_newItemId(newId()), m_onConfirmed(std::move(onConfirmed))
{
    setObjectName(QStringLiteral("costItemSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The body takes the viewport's width, so labels wrap and chips flow instead of needing a
    // horizontal scroll, which is turned off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_scroll->setWidget(m_body);
    outer->addWidget(m_scroll);

    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(besideScrollBar(QMargins(20, 4, 20, 20), m_scroll));
    column->setSpacing(12);

    // Heading.
    column->addWidget(
        new TextLabel(m_state.isNew() ? QStringLiteral("افزودن هزینه") : QStringLiteral("ویرایش هزینه"),
                      kHeadingSize, 700, m_body));

    // Category chips.
    auto *categories = new QWidget(m_body);
    auto *categoryFlow = new ChipFlow(categories, 8, 8);
    // The chips and their keys are appended in pairs: sync() finds a chip's key by its index, so
    // the two lists must keep the same order and length.
    for (const CategoryInfo &info : pickerCategories()) {
        // A copy for the handlers, which outlive the loop's reference.
        const QString key = info.key;
        auto *chip = new IconChip(
            info.label, categoryStyle(key).icon, [key] { return categoryStyle(key).color; }, categories);
        chip->setObjectName(QStringLiteral("category:") + key);
        categoryFlow->addWidget(chip);
        m_categoryChips.append(chip);
        m_categoryKeys.append(key);
        connect(chip, &IconChip::clicked, this, [this, key] {
            m_state.category = key;
            sync();
        });
    }
    column->addWidget(categories);

    // Title, amount with its words, description.
    m_title = new FormField(QStringLiteral("عنوان هزینه"), QStringLiteral("title"), 1, m_body);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setText(m_state.title);
    // The title and the description are only stored; typing in them does not run sync().
    connect(m_title, &FormField::textEdited, this, [this] { m_state.title = m_title->text(); });
    column->addWidget(m_title);

    m_amount = new FormField(QStringLiteral("مبلغ کل (تومان) *"), QStringLiteral("payments"), 1, m_body);
    m_amount->setObjectName(QStringLiteral("amountField"));
    attachAmountFormatter(m_amount->lineEdit());
    m_amount->setText(m_state.amountText);
    // Its message (on confirm) goes the moment the amount is valid.
    m_amount->setCheck([](const QString &text) -> std::optional<QString> {
        if (parseAmount(text) <= 0)
            return cost_item_texts::kAmountMissing;
        return std::nullopt;
    });
    // textChanged, unlike textEdited, also reports text set by code, so whatever changes the field
    // reaches the state. The preview and the words follow on each change.
    connect(m_amount->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.amountText = text;
        sync();
    });
    column->addWidget(m_amount);
    m_words = new TextLabel(QString(), kWordsSize, 600, m_body);
    m_words->setObjectName(QStringLiteral("amountWords"));
    m_words->setTone(TextTone::primary);
    m_words->setWordWrap(true);
    column->addWidget(m_words);
    // Takes the place of the amount in words while there is none; sync() shows exactly one of the
    // two.
    m_wordsGap = new QWidget(m_body);
    m_wordsGap->setFixedHeight(12);
    column->addWidget(m_wordsGap);

    m_description = new FormField(QStringLiteral("توضیحات (اختیاری)"), QStringLiteral("notes"), 1, m_body);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setText(m_state.description);
    connect(m_description, &FormField::textEdited, this,
            [this] { m_state.description = m_description->text(); });
    // Enter moves on from the title to the amount and the description; Enter there, in a
    // manual amount, on a chip, or Ctrl+Enter anywhere, confirms (the kit's form keys press
    // the filled button).
    chainEnterKeys({m_title->input(), m_amount->input(), m_description->input()});
    column->addWidget(m_description);

    // Split method.
    column->addWidget(sectionTitle(QStringLiteral("روش تقسیم سهم")));
    auto *methods = new QWidget(m_body);
    auto *methodFlow = new ChipFlow(methods, 8, 8);
    // The order matters: sync() holds a list of the same methods and matches it to the chips by
    // index. A method added or moved here has to be added or moved there as well.
    const struct {
        SplitMethod method;
        const char *icon;
        const char *name;
    } kMethods[] = {{SplitMethod::perUnit, "meeting_room", "method:perUnit"},
                    {SplitMethod::perResidents, "groups", "method:perResidents"},
                    {SplitMethod::perArea, "square_foot", "method:perArea"},
                    {SplitMethod::custom, "tune", "method:custom"}};
    for (const auto &m : kMethods) {
        auto *chip = new IconChip(
            splitMethodLabel(m.method), QString::fromLatin1(m.icon), [] { return currentTheme().primary(); },
            methods);
        chip->setObjectName(QString::fromLatin1(m.name));
        methodFlow->addWidget(chip);
        m_methodChips.append(chip);
        // The table is local to this constructor, so the handler keeps the value and not a
        // reference into it.
        const SplitMethod method = m.method;
        connect(chip, &IconChip::clicked, this, [this, method] {
            m_state.splitMethod = method;
            sync();
        });
    }
    column->addWidget(methods);
    m_areaWarning =
        new TextLabel(QStringLiteral("متراژ بعضی واحدهای مشمول ثبت نشده (در ویرایش واحد وارد کنید)؛ "
                                     "آن‌ها با وزن ۱ حساب می‌شوند."),
                      kHintSize, 400, m_body);
    m_areaWarning->setObjectName(QStringLiteral("areaWarning"));
    m_areaWarning->setColor(kWarning);
    m_areaWarning->setLineHeight(1.6);
    m_areaWarning->setWordWrap(true);
    column->addWidget(m_areaWarning);

    // Who bears it.
    m_responsibleSection = new QWidget(m_body);
    m_responsibleSection->setObjectName(QStringLiteral("responsibleSection"));
    {
        auto *box = new QVBoxLayout(m_responsibleSection);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        // The helpers make their labels children of m_body; they are moved into the section so
        // that hiding the section hides them too.
        auto *title = sectionTitle(QStringLiteral("مسئول پرداخت"));
        title->setParent(m_responsibleSection);
        box->addWidget(title);
        auto *text = hint(QStringLiteral(
            "برای واحدهای مستاجرنشین: قبض‌ها معمولا به عهده ساکن و تعمیرات اساسی به "
            "عهده مالک است. پیامک به شماره فرد مسئول ارسال می‌شود."));
        text->setParent(m_responsibleSection);
        box->addWidget(text);
        auto *segments = new QHBoxLayout;
        segments->setSpacing(8);
        // The resident comes first and the owner second; sync() addresses the two segments by
        // these positions.
        const struct {
            ItemResponsible value;
            const char *label;
            const char *icon;
        } kParties[] = {{ItemResponsible::resident, "ساکن / مستاجر", "person"},
                        {ItemResponsible::owner, "مالک", "key"}};
        for (const auto &party : kParties) {
            auto *segment = new IconChip(
                QString::fromUtf8(party.label), QString::fromLatin1(party.icon),
                [] { return currentTheme().primary(); }, m_responsibleSection);
            segment->setObjectName(party.value == ItemResponsible::owner
                                       ? QStringLiteral("responsible:owner")
                                       : QStringLiteral("responsible:resident"));
            segments->addWidget(segment, 1);
            m_responsible.append(segment);
            const ItemResponsible value = party.value;
            connect(segment, &IconChip::clicked, this, [this, value] {
                m_state.responsible = value;
                sync();
            });
        }
        box->addLayout(segments);
    }
    column->addWidget(m_responsibleSection);

    // Who paid it.
    column->addWidget(sectionTitle(QStringLiteral("پرداخت‌کننده هزینه")));
    column->addWidget(
        hint(QStringLiteral("اگر یکی از واحدها این هزینه را از جیب خود پرداخت کرده، آن را انتخاب کنید "
                            "تا بستانکار شود و سهم بقیه به حساب او واریز گردد.")));
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new IconLabel(QStringLiteral("account_balance_wallet"), 22, TextTone::muted, m_body));
        m_payer = new ChoiceBox(m_body);
        m_payer->setObjectName(QStringLiteral("payerBox"));
        // Long unit labels are cut rather than widening the sheet.
        m_payer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_payer->setMinimumContentsLength(12);
        m_payer->setMinimumWidth(1);
        // The first entry carries an empty id and means that no unit paid. The handler below turns
        // that empty id back into no payer, and an item without a payer selects index 0.
        m_payer->addItem(QStringLiteral("صندوق ساختمان (مدیر)"), QString());
        for (const Unit &unit : m_state.units())
            m_payer->addItem(toPersianDigits(unitLabel(unit)), unit.id);
        if (m_state.payerUnitId && m_payer->findData(*m_state.payerUnitId) < 0) {
            // A payer deleted since: kept as it is until another is chosen.
            m_payer->addItem(QStringLiteral("واحد حذف‌شده"), *m_state.payerUnitId);
        }
        // A payer that is not among the units was added as an entry just above, so the search
        // finds one and the box is not left without a selection.
        m_payer->setCurrentIndex(m_state.payerUnitId ? m_payer->findData(*m_state.payerUnitId) : 0);
        // activated comes only from a choice by the user, not from an index set in code.
        connect(m_payer, &QComboBox::activated, this, [this](int index) {
            const QString id = m_payer->itemData(index).toString();
            m_state.payerUnitId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            // The payer's credit in the preview follows the choice at once.
            sync();
        });
        row->addWidget(m_payer, 1);
        column->addLayout(row);
    }

    // Included units.
    {
        auto *row = new QHBoxLayout;
        row->addWidget(sectionTitle(QStringLiteral("واحدهای مشمول این هزینه")), 1);
        m_toggleAll = textButton(QString(), {}, QStringLiteral("toggleAllButton"), m_body);
        connect(m_toggleAll, &QPushButton::clicked, this, [this] {
            m_state.toggleAll();
            sync();
        });
        row->addWidget(m_toggleAll);
        column->addLayout(row);
        auto *chips = new QWidget(m_body);
        auto *flow = new ChipFlow(chips, 6, 6);
        // One chip for each unit, in the order of m_state.units(); sync() pairs them by index and
        // casts each entry to ChoiceChip, so nothing else may go into m_unitChips.
        for (const Unit &unit : m_state.units()) {
            auto *chip = new ChoiceChip(unitChipLabel(unit), chips);
            chip->setObjectName(QStringLiteral("unit:") + unit.id);
            chip->setLabelFont(kUnitChipSize, 600);
            flow->addWidget(chip);
            m_unitChips.append(chip);
            const QString id = unit.id;
            connect(chip, &ChoiceChip::clicked, this, [this, id] {
                // The click flips the state and not the chip, whose look is then set by sync().
                m_state.setIncluded(id, !m_state.isIncluded(id));
                sync();
            });
        }
        column->addWidget(chips);
    }

    // Called at this point because each adds its section to the end of the column: after the unit
    // chips and before the preview.
    buildCustomSection(column);
    buildSubsetSection(column);

    // The invoice's shares with this item as it stands.
    column->addWidget(sectionTitle(preview_texts::kHeading));
    m_preview = new SharesPreview(m_body);
    column->addWidget(m_preview);

    m_confirm = new QPushButton(m_state.isNew() ? QStringLiteral("افزودن") : texts::kSave, m_body);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    setButtonVariant(m_confirm, ButtonVariant::filled);
    setThemedIcon(m_confirm, QStringLiteral("check"), TextTone::onPrimary, 20);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &CostItemSheet::confirm);
    column->addSpacing(4);
    column->addWidget(m_confirm);
    column->addStretch(1);

    // Sets the first look of everything that depends on the state. It has to stay last, since
    // sync() uses the widgets made above without checking that they exist.
    sync();
}

// Every unit gets a row here, included or not, and sync() hides the rows of the units left out. A
// unit can thus be taken out and put back without its field being built again. Rows and fields are
// kept by unit id, so that both sync() and the equal fill can reach them.
void CostItemSheet::buildCustomSection(QVBoxLayout *column)
{
    m_customSection = new QWidget(m_body);
    m_customSection->setObjectName(QStringLiteral("customSection"));
    auto *box = new QVBoxLayout(m_customSection);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *title = new TextLabel(QStringLiteral("سهم دستی هر واحد"), kSectionSize, 700, m_customSection);
    head->addWidget(title, 1);
    m_weightSum = new TextLabel(QString(), kHintSize, 700, m_customSection);
    m_weightSum->setObjectName(QStringLiteral("weightSum"));
    head->addWidget(m_weightSum);
    box->addLayout(head);
    auto *text = new TextLabel(
        QStringLiteral(
            "اگر جمع مبالغ با مبلغ کل برابر باشد هر واحد دقیقا همان مبلغ را می‌دهد؛ "
            "در غیر این صورت به نسبت وزن‌ها تقسیم می‌شود."),
        kHintSize, 400, m_customSection);
    text->setTone(TextTone::muted);
    text->setLineHeight(1.7);
    text->setWordWrap(true);
    box->addWidget(text);
    for (const Unit &unit : m_state.units()) {
        auto *row = new QWidget(m_customSection);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new UnitAvatar(unit, 15, row));
        auto *label = new TextLabel(toPersianDigits(unitLabel(unit)), kWeightLabelSize, 400, row);
        // Lets a long label shrink, so that the weight field beside it keeps its fixed width.
        label->setMinimumWidth(1);
        line->addWidget(label, 1);
        auto *field = new QLineEdit(row);
        field->setObjectName(QStringLiteral("weight:") + unit.id);
        field->setFixedWidth(kWeightFieldWidth);
        field->setPlaceholderText(QStringLiteral("مبلغ / وزن"));
        field->setAlignment(Qt::AlignCenter);
        attachAmountFormatter(field);
        field->setText(m_state.weightText(unit.id));
        const QString id = unit.id;
        // Only typing by the user is reported here. Text set by code, as the equal fill does,
        // neither writes back into the state nor runs sync() for each field.
        connect(field, &QLineEdit::textEdited, this, [this, id](const QString &value) {
            m_state.setWeightFromText(id, value);
            sync();
        });
        line->addWidget(field);
        box->addWidget(row);
        m_weightRows.insert(unit.id, row);
        m_weightFields.insert(unit.id, field);
    }
    m_fillEqually = textButton(QStringLiteral("پر کردن مساوی"), QStringLiteral("balance"),
                               QStringLiteral("fillEquallyButton"), m_customSection);
    connect(m_fillEqually, &QPushButton::clicked, this, [this] {
        // When the state declines, the fields keep what was typed.
        if (!m_state.fillEqually())
            return;
        // The state has the new weights already; they are copied into the fields of the included
        // units, and those of other units are left alone. One sync() after the loop then updates
        // the sum and the preview for all of them together.
        for (const QString &id : m_state.includedUnitIds()) {
            if (QLineEdit *field = m_weightFields.value(id))
                field->setText(m_state.weightText(id));
        }
        sync();
    });
    // At the left edge whatever the direction.
    box->addWidget(m_fillEqually, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    column->addWidget(m_customSection);
}

// Only units that count as more than one get a selector, as there is nothing to choose within a
// single one. A unit with a count of 4 gets one, a unit with a count of 1 is passed over. Which
// selectors are visible is left to sync().
void CostItemSheet::buildSubsetSection(QVBoxLayout *column)
{
    m_subsetSection = new QWidget(m_body);
    m_subsetSection->setObjectName(QStringLiteral("subsetSection"));
    auto *box = new QVBoxLayout(m_subsetSection);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(
        new TextLabel(QStringLiteral("واحدهای مشمول مالکان چند واحد"), kSectionSize, 700, m_subsetSection));
    auto *text = new TextLabel(
        QStringLiteral(
            "فقط برای همین هزینه؛ مثلا اگر از ۴ واحد یک نفر فقط ۲ واحد مشمول است، همان "
            "دو شماره را انتخاب کنید. در فاکتور و پیامک هم فقط همان شماره‌ها نمایش "
            "داده می‌شود."),
        kHintSize, 400, m_subsetSection);
    text->setTone(TextTone::muted);
    text->setLineHeight(1.7);
    text->setWordWrap(true);
    box->addWidget(text);
    for (const Unit &unit : m_state.units()) {
        if (unit.unitCount <= 1)
            continue;
        const QString id = unit.id;
        auto *selector = new UnitSubsetSelector(
            unit, m_state.subsetOf(id),
            [this, id](const std::optional<QStringList> &selection) {
                // Stored under the unit's id before sync(), which hands the stored subset back to
                // the selector.
                m_state.setSubset(id, selection);
                sync();
            },
            m_subsetSection);
        box->addWidget(selector);
        m_selectors.insert(id, selector);
    }
    column->addWidget(m_subsetSection);
}

// Goes one way, from the state to the widgets, and can be run at any time once the sheet is built.
// It does not rewrite the text in the title, amount, description and weight fields or the payer's
// selection, so it does not disturb what is being typed. A handler that changes the state must
// call it, or the sheet goes on showing the earlier choice.
void CostItemSheet::sync()
{
    for (qsizetype i = 0; i < m_categoryChips.size(); ++i)
        m_categoryChips[i]->setSelected(m_categoryKeys[i] == m_state.category);
    m_title->setHint(m_state.titleHint());
    // Empty words hide the label and show the gap instead.
    const QString words = m_state.amountInWords();
    m_words->setPlainText(words);
    m_words->setVisible(!words.isEmpty());
    m_wordsGap->setVisible(words.isEmpty());

    // Must list the methods in the order in which the constructor made their chips.
    const SplitMethod methods[] = {SplitMethod::perUnit, SplitMethod::perResidents, SplitMethod::perArea,
                                   SplitMethod::custom};
    for (qsizetype i = 0; i < m_methodChips.size(); ++i)
        m_methodChips[i]->setSelected(methods[i] == m_state.splitMethod);
    m_areaWarning->setVisible(m_state.showsAreaWarning());

    // The selection is set even while the section is hidden, so it is right when the section
    // appears.
    m_responsibleSection->setVisible(m_state.showsResponsible());
    m_responsible[0]->setSelected(m_state.responsible == ItemResponsible::resident);
    m_responsible[1]->setSelected(m_state.responsible == ItemResponsible::owner);

    m_toggleAll->setText(m_state.toggleAllLabel());
    for (qsizetype i = 0; i < m_unitChips.size(); ++i)
        static_cast<ChoiceChip *>(m_unitChips[i])->setSelected(m_state.isIncluded(m_state.units()[i].id));

    const bool custom = m_state.splitMethod == SplitMethod::custom;
    m_customSection->setVisible(custom);
    // Skipped for the other methods, whose section is hidden; choosing the custom one runs sync()
    // and brings the rows and the sum up to date.
    if (custom) {
        for (auto it = m_weightRows.cbegin(); it != m_weightRows.cend(); ++it)
            it.value()->setVisible(m_state.isIncluded(it.key()));
        m_weightSum->setPlainText(m_state.weightSumText());
        // The label keeps what an earlier call gave it, so both branches set colour and opacity;
        // without the second one it would stay in the settled colour after the sum stopped
        // matching.
        if (m_state.weightSumMatches())
            m_weightSum->setColor(status::kSettled).setOpacity(1.0);
        else
            m_weightSum->setColor(QColor()).setTone(TextTone::normal).setOpacity(0.6);
    }

    // The state decides which units have a subset to choose at the moment, and the whole section
    // goes when there are none. The selectors of the others stay in place but hidden.
    const QList<Unit> subsetUnits = m_state.subsetUnits();
    m_subsetSection->setVisible(!subsetUnits.isEmpty());
    for (auto it = m_selectors.cbegin(); it != m_selectors.cend(); ++it) {
        bool shown = false;
        for (const Unit &unit : subsetUnits)
            shown = shown || unit.id == it.key();
        it.value()->setVisible(shown);
        // A hidden selector is not updated; it gets the current subset when it is shown again.
        if (shown)
            it.value()->setSelection(m_state.subsetOf(it.key()));
    }
    // Comes last and passes on the whole list anew, so each change that runs sync() shows in the
    // shares at once.
    m_preview->setData(previewItems(), m_state.units());
}

// The invoice as it would be with the draft. A draft whose id is already in the list replaces that
// item in its place, and any other is added at the end: with items a, b, c, a draft with the id of
// b gives a, draft, c, and one with a new id gives a, b, c, draft. It works on a copy, so
// m_invoiceItems stays as it was passed in.
QList<InvoiceItem> CostItemSheet::previewItems() const
{
    QList<InvoiceItem> items = m_invoiceItems;
    InvoiceItem item = m_state.draft(m_newItemId);
    for (InvoiceItem &other : items) {
        if (other.id == item.id) {
            // The draft is moved from here, so the loop must not go on to compare its id again;
            // the return right after sees to that.
            other = std::move(item);
            return items;
        }
    }
    items.append(std::move(item));
    return items;
}

// The state gives either a finished item or a refusal with its message. A refusal leaves the sheet
// open with everything entered, so the user can correct it and confirm again.
void CostItemSheet::confirm()
{
    auto built = m_state.build(m_newItemId);
    if (auto *refusal = std::get_if<CostItemRefusal>(&built)) {
        // A refused amount has a field to point to, which may be scrolled out of view: the message
        // goes to the field, the field is scrolled into view and takes the focus. Other refusals
        // are shown as a passing message.
        if (refusal->kind == CostItemRefusal::amount) {
            m_amount->setError(refusal->message);
            m_scroll->ensureWidgetVisible(m_amount);
            m_amount->lineEdit()->setFocus();
        } else {
            showSnack(refusal->message);
        }
        return;
    }
    // Clears the message of an earlier refusal before the item is handed on.
    m_amount->setError(QString());
    // A copy of its own on the stack, so the callback's argument does not depend on the sheet's
    // members.
    const InvoiceItem item = std::get<InvoiceItem>(built);
    // The callback is the caller's code and may close or delete the sheet. Members are not touched
    // after it, and the overlay is looked up only while the sheet still exists.
    QPointer<CostItemSheet> alive(this);
    if (m_onConfirmed)
        m_onConfirmed(item);
    if (alive)
        if (Overlay *overlay = Overlay::of(this))
            overlay->finish();
}

// A fixed wish whatever the content holds; what does not fit is reached through the scroll area.
QSize CostItemSheet::sizeHint() const
{
    return QSize(560, 600);
}

// The sheet gets its own copies of the units, the items and the existing item, so the caller's
// lists need not outlive the call. The callback is moved into the sheet and runs on a successful
// confirm, before the overlay is closed.
Overlay *showCostItemSheet(QObject *context, const QList<Unit> &units, const QString &invoiceId,
                           const QList<InvoiceItem> &invoiceItems, const std::optional<InvoiceItem> &existing,
                           CostItemSheet::Confirmed onConfirmed)
{
    auto *sheet = new CostItemSheet(units, invoiceId, invoiceItems, existing, std::move(onConfirmed));
    Overlay *overlay =
        Overlay::open(sheet, context, {},
                      OverlayOptions::draggableSheet(kSheetOpenHeight, kSheetMinHeight, kSheetMaxHeight));
    // An edit starts at the amount and a new item at its title.
    if (existing)
        sheet->amountField()->lineEdit()->setFocus();
    else
        sheet->titleField()->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
