/*
 * Builds the page on which one unit is entered or edited, and drives its save and delete. Values
 * pass from the widgets into a UnitForm, which checks them and turns them into a Unit record;
 * setForm carries values the opposite way. A save starts in submitUnit, which validates and may
 * first ask about a changed resident, and goes on to save, which writes to the store and then
 * closes the page or refills it for the next unit. Meanwhile m_saving disables the save buttons
 * and silences the unsaved-edits check; m_start is the form content that counts as unedited.
 */
#include "buildings/unit_editor_page.h"

#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/input_formatters.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/switch_row.h"
#include "kit/theme.h"
#include "kit/tonal_button.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr double kStepperIcon = 22;
constexpr double kStepperLabel = 14;
constexpr double kStepperHint = 10.5;
constexpr double kStepperValue = 16;
constexpr double kExplanationSize = 12;

// Two fields side by side, each half the row.
QWidget *pair(FormField *a, FormField *b, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(currentTheme().spaceInt(Space::l));
    // Equal stretch gives each field half the width. Top alignment keeps both on one line when one
    // of them is taller than the other.
    layout->addWidget(a, 1, Qt::AlignTop);
    layout->addWidget(b, 1, Qt::AlignTop);
    return row;
}
} // namespace

// ---- CountStepper ----

CountStepper::CountStepper(const QString &icon, const QString &label, const QString &hint, QWidget *parent)
    : QWidget(parent)
{
    const Theme &t = currentTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(t.scaledInt(16), t.scaledInt(8), t.scaledInt(16), t.scaledInt(8));
    row->setSpacing(0);
    row->addWidget(new IconLabel(icon, kStepperIcon, TextTone::normal, this));
    row->addSpacing(t.scaledInt(10));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(t.scaledInt(2));
    texts->addWidget(new TextLabel(label, kStepperLabel, 400, this));
    auto *hintLabel = new TextLabel(hint, kStepperHint, 400, this);
    hintLabel->setTone(TextTone::muted);
    hintLabel->setLineHeight(1.5);
    hintLabel->setWordWrap(true);
    texts->addWidget(hintLabel);
    // The texts take all the spare width, so the buttons and the number stay at the row's end and
    // a long hint wraps.
    row->addLayout(texts, 1);
    row->addSpacing(t.scaledInt(8));
    m_minus = TonalButton::iconOnly(QStringLiteral("remove"), QStringLiteral("کم کردن"), 20, 36, this);
    m_minus->setObjectName(QStringLiteral("minusButton"));
    m_shown = new TextLabel(toPersianDigits(QStringLiteral("1")), kStepperValue, 700, this);
    m_shown->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the two buttons in place when the count gains or loses a digit.
    m_shown->setFixedWidth(t.scaledInt(36));
    m_plus = TonalButton::iconOnly(QStringLiteral("add"), QStringLiteral("اضافه کردن"), 20, 36, this);
    m_plus->setObjectName(QStringLiteral("plusButton"));
    row->addWidget(m_minus);
    row->addWidget(m_shown);
    row->addWidget(m_plus);
    // Both buttons go through setValue, which holds the lower limit, so neither handler checks the
    // range.
    connect(m_minus, &QAbstractButton::clicked, this, [this] { setValue(m_value - 1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { setValue(m_value + 1); });
    // m_value is already 1, so this emits nothing; it is called to disable the minus button from
    // the start.
    setValue(1);
}

// Raises anything below 1 to 1 and signals only a real change: at 1, setValue(0) is clamped back
// to 1 and stays silent. The label and the minus button are refreshed even without a change, which
// the constructor relies on. The new value is stored before the signal, so a slot that reads
// value() gets the new count.
void CountStepper::setValue(qint64 value)
{
    value = std::max<qint64>(value, 1);
    const bool changed = value != m_value;
    m_value = value;
    m_shown->setPlainText(toPersianDigits(QString::number(value)));
    m_minus->setEnabled(value >= 2);
    if (changed)
        Q_EMIT valueChanged(value);
}

// ---- UnitEditorPage ----

UnitEditorPage::UnitEditorPage(AppStore &store, QString buildingId, std::optional<Unit> unit, QWidget *parent)
    : Page(store, parent), m_buildingId(std::move(buildingId)), m_unit(std::move(unit))
{
    setObjectName(QStringLiteral("unitEditor"));
    const bool isNew = !m_unit.has_value();
    setTitle(isNew ? QStringLiteral("واحد جدید") : QStringLiteral("ویرایش واحد"));
    // Only a stored unit can be deleted, so a new one gets no delete action.
    if (!isNew) {
        QToolButton *remove = addAppBarAction(QStringLiteral("delete_outline"), QStringLiteral("حذف واحد"),
                                              [this] { deleteUnit(); });
        remove->setObjectName(QStringLiteral("deleteAction"));
        setThemedIcon(remove, QStringLiteral("delete_outline"), TextTone::error, 24);
    }
    setBodyPadding(12, 32);
    QVBoxLayout *column = scrollColumn();
    const Theme &t = currentTheme();
    column->setSpacing(t.spaceInt(Space::l));
    QWidget *content = column->parentWidget();

    // Makes a field inside the scrolled content and names it. Within this constructor the lambda
    // hides the member function field(), which later finds the same fields by these object names,
    // so renaming one here also changes what that lookup accepts.
    auto field = [content](const QString &label, const QString &icon, const char *name, int lines = 1) {
        auto *f = new FormField(label, icon, lines, content);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };

    column->addWidget(new SectionHeader(QStringLiteral("اطلاعات ساکن"), nullptr, content));
    m_name = field(QStringLiteral("نام و نام خانوادگی *"), QStringLiteral("person"), "nameField");
    column->addWidget(m_name);
    m_mobile = field(QStringLiteral("شماره موبایل *"), QStringLiteral("phone_iphone"), "mobileField");
    m_mobile->setHint(QStringLiteral("۰۹۱۲…"));
    m_mobile->setLeftToRight();
    m_mobile->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    attachPersianDigitsFormatter(m_mobile->lineEdit());
    column->addWidget(m_mobile);
    m_card = field(QStringLiteral("شماره کارت (برای واریز بستانکاری)"), QStringLiteral("credit_card"),
                   "cardField");
    m_card->setLeftToRight();
    // The grouping put in here is for display only: toUnit keeps just the digits of the card
    // number.
    attachCardNumberFormatter(m_card->lineEdit());
    column->addWidget(m_card);

    column->addWidget(new SectionHeader(QStringLiteral("مشخصات واحد"), nullptr, content));
    m_numbers = field(QStringLiteral("شماره واحد(ها)"), QStringLiteral("tag"), "numbersField");
    m_numbers->setHint(QStringLiteral("مثلاً ۲ یا ۱،۳،۵"));
    attachPersianDigitsFormatter(m_numbers->lineEdit());
    m_floor = field(QStringLiteral("طبقه"), QStringLiteral("stairs"), "floorField");
    // Only digits are kept of the floor: other keys are refused as they are typed (and
    // left out of a paste), not dropped without a word when the unit is saved.
    attachPersianDigitsFormatter(m_floor->lineEdit(), PersianDigitsInputFormatter::Others::leaveOut);
    m_floor->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(pair(m_numbers, m_floor, content));
    m_area = field(QStringLiteral("متراژ (متر مربع)"), QStringLiteral("square_foot"), "areaField");
    m_area->setHint(QStringLiteral("برای تقسیم بر اساس متراژ"));
    attachPersianDigitsFormatter(m_area->lineEdit());
    m_area->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_charge =
        field(QStringLiteral("شارژ ماهانه (تومان)"), QStringLiteral("account_balance_wallet"), "chargeField");
    m_charge->setHint(QStringLiteral("خالی = پیش‌فرض ساختمان"));
    attachAmountFormatter(m_charge->lineEdit());
    column->addWidget(pair(m_area, m_charge, content));

    QWidget *counts = makeCard(content);
    auto *countsColumn = new QVBoxLayout(counts);
    countsColumn->setContentsMargins(0, t.scaledInt(4), 0, t.scaledInt(4));
    countsColumn->setSpacing(0);
    m_unitCount = new CountStepper(
        QStringLiteral("meeting_room"), QStringLiteral("تعداد واحد"),
        QStringLiteral(
            "اگر این شخص مالک چند واحد است، سهمش به همان نسبت محاسبه می‌شود"),
        counts);
    m_unitCount->setObjectName(QStringLiteral("unitCountStepper"));
    m_residents = new CountStepper(QStringLiteral("groups"), QStringLiteral("تعداد ساکنین"),
                                   QStringLiteral("مجموع نفرات همه واحدهای این شخص"), counts);
    m_residents->setObjectName(QStringLiteral("residentsStepper"));
    countsColumn->addWidget(m_unitCount);
    countsColumn->addWidget(makeDivider(counts));
    countsColumn->addWidget(m_residents);
    column->addWidget(counts);

    QWidget *roles = makeCard(content);
    auto *rolesColumn = new QVBoxLayout(roles);
    rolesColumn->setContentsMargins(t.scaledInt(16), t.scaledInt(8), t.scaledInt(16), t.scaledInt(8));
    rolesColumn->setSpacing(t.spaceInt(Space::m));
    // The switch comes back through the pointer argument, so m_isOwner is usable only after this
    // call.
    QWidget *ownerRow = makeSwitchRow(QStringLiteral("مالک واحد"), QStringLiteral("مالک"), &m_isOwner, roles,
                                      QStringLiteral("key"));
    m_isOwner->setObjectName(QStringLiteral("ownerSwitch"));
    // The row gives no direct access to its subtitle, so the second text label found in it is
    // taken as such. With fewer than two labels m_ownerSubtitle stays null, which
    // updateOwnerFields allows for.
    const QList<TextLabel *> ownerTexts = ownerRow->findChildren<TextLabel *>();
    if (ownerTexts.size() >= 2)
        m_ownerSubtitle = ownerTexts.at(1);
    rolesColumn->addWidget(ownerRow);
    // The owner's explanation and fields share one container, so that a single setVisible call
    // shows or hides them together. They are created directly, not with the lambda above, because
    // their parent is this box.
    m_ownerBox = new QWidget(roles);
    auto *ownerColumn = new QVBoxLayout(m_ownerBox);
    ownerColumn->setContentsMargins(0, 0, 0, 0);
    ownerColumn->setSpacing(t.spaceInt(Space::l));
    auto *explanation = new TextLabel(
        QStringLiteral(
            "مالک واحد (اختیاری): هزینه‌هایی که «به عهده مالک» ثبت شوند به این "
            "شماره پیامک می‌شود."),
        kExplanationSize, 400, m_ownerBox);
    explanation->setTone(TextTone::muted);
    explanation->setLineHeight(1.6);
    explanation->setWordWrap(true);
    ownerColumn->addWidget(explanation);
    m_ownerName = new FormField(QStringLiteral("نام مالک"), QStringLiteral("person_outline"), 1, m_ownerBox);
    m_ownerName->setObjectName(QStringLiteral("ownerNameField"));
    ownerColumn->addWidget(m_ownerName);
    m_ownerMobile =
        new FormField(QStringLiteral("موبایل مالک"), QStringLiteral("phone_iphone"), 1, m_ownerBox);
    m_ownerMobile->setObjectName(QStringLiteral("ownerMobileField"));
    m_ownerMobile->setHint(QStringLiteral("۰۹۱۲…"));
    m_ownerMobile->setLeftToRight();
    m_ownerMobile->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    attachPersianDigitsFormatter(m_ownerMobile->lineEdit());
    ownerColumn->addWidget(m_ownerMobile);
    rolesColumn->addWidget(m_ownerBox);
    rolesColumn->addWidget(makeDivider(roles));
    QWidget *managerRow = makeSwitchRow(
        QStringLiteral("مدیر ساختمان"),
        QStringLiteral(
            "در ارسال گروهی پیامک، برای این واحد پیامک ارسال نمی‌شود"),
        &m_isManager, roles, QStringLiteral("admin_panel_settings"));
    m_isManager->setObjectName(QStringLiteral("managerSwitch"));
    rolesColumn->addWidget(managerRow);
    column->addWidget(roles);
    // Follows the user's clicks on the switch; setForm calls updateOwnerFields itself.
    connect(m_isOwner, &QAbstractButton::toggled, this, [this] { updateOwnerFields(); });

    m_note = field(QStringLiteral("یادداشت"), QStringLiteral("notes"), "noteField", 2);
    m_note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // two lines, never the page's rest
    column->addWidget(m_note);

    m_save = new QPushButton(isNew ? QStringLiteral("ثبت واحد") : QStringLiteral("ذخیره تغییرات"), content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    setButtonVariant(m_save, ButtonVariant::filled);
    setThemedIcon(m_save, QStringLiteral("check"), TextTone::onPrimary, 20);
    column->addSpacing(t.spaceInt(Space::s));
    column->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, guarded([this] { submitUnit(false); }));
    // m_saveNext stays null for an existing unit, so code that uses it has to check first.
    if (isNew) {
        m_saveNext = new QPushButton(QStringLiteral("ثبت و واحد بعدی"), content);
        m_saveNext->setObjectName(QStringLiteral("saveNextButton"));
        setButtonVariant(m_saveNext, ButtonVariant::outlined);
        setThemedIcon(m_saveNext, QStringLiteral("playlist_add"), TextTone::primary, 20);
        // The column's own spacing already stands between the two buttons, so it is subtracted to
        // aim at a gap of 10 scaled units in total.
        column->addSpacing(t.scaledInt(10) - column->spacing());
        column->addWidget(m_saveNext);
        connect(m_saveNext, &QPushButton::clicked, this, guarded([this] { submitUnit(true); }));
        // Its snackbar "… ثبت شد؛ واحد بعدی را وارد کنید." never stands over it.
        keepClearOfSnackbars(m_saveNext);
    }

    // Tab and Enter move on from field to field; Enter in the last field, or
    // Ctrl+Enter in any, saves as the main button does.
    chainEnterKeys({m_name->input(), m_mobile->input(), m_card->input(), m_numbers->input(), m_floor->input(),
                    m_area->input(), m_charge->input()});
    // The owner's fields have a chain of their own because they are hidden while the owner switch
    // is on; the fields of the first chain stay visible.
    chainEnterKeys({m_ownerName->input(), m_ownerMobile->input()});
    setEnterButton(m_save);

    // Writes to every input, so it has to come after all of them have been created. Without a
    // unit, UnitForm::of gives the defaults of an empty form.
    setForm(UnitForm::of(m_unit));
    // Read back from the widgets, not taken from UnitForm::of, so that what the widgets change
    // themselves does not count as an edit. A stored count of 0, for example, shows as 1 in its
    // stepper, and m_start then holds 1 too.
    m_start = form();
    // Back, Escape or the window's close ask before edits made here are lost.
    setUnsavedCheck([this] { return !m_saving && form() != m_start; });
    m_name->lineEdit()->setFocus();
}

FormField *UnitEditorPage::field(const QString &objectName) const
{
    // Searches nested children as well, so the owner's fields inside their box are found. The
    // result is null when no field has that name.
    return findChild<FormField *>(objectName);
}

// Returns the texts as they stand in the fields, without trimming or parsing; UnitForm::validate
// and UnitForm::toUnit do that. A new input has to be added both here and in setForm, or its edits
// go unnoticed by the comparison with m_start.
UnitForm UnitEditorPage::form() const
{
    UnitForm f;
    f.name = m_name->text();
    f.mobile = m_mobile->text();
    f.cardNumber = m_card->text();
    f.unitNumbers = m_numbers->text();
    f.floor = m_floor->text();
    f.note = m_note->text();
    f.area = m_area->text();
    f.monthlyCharge = m_charge->text();
    f.ownerName = m_ownerName->text();
    f.ownerMobile = m_ownerMobile->text();
    f.residents = m_residents->value();
    f.unitCount = m_unitCount->value();
    f.isOwner = m_isOwner->isChecked();
    f.isManager = m_isManager->isChecked();
    return f;
}

void UnitEditorPage::setForm(const UnitForm &f)
{
    m_name->setText(f.name);
    m_mobile->setText(f.mobile);
    m_card->setText(f.cardNumber);
    m_numbers->setText(f.unitNumbers);
    m_floor->setText(f.floor);
    m_note->setText(f.note);
    m_area->setText(f.area);
    m_charge->setText(f.monthlyCharge);
    m_ownerName->setText(f.ownerName);
    m_ownerMobile->setText(f.ownerMobile);
    m_residents->setValue(f.residents);
    m_unitCount->setValue(f.unitCount);
    m_isOwner->setChecked(f.isOwner);
    m_isManager->setChecked(f.isManager);
    // toggled fires only when the switch really changes. If f.isOwner equals the state it already
    // has, nothing else would bring the box and the subtitle in line.
    updateOwnerFields();
}

void UnitEditorPage::updateOwnerFields()
{
    const bool owner = m_isOwner->isChecked();
    // The owner's fields keep what was typed while hidden; it is not saved while on.
    m_ownerBox->setVisible(!owner);
    if (m_ownerSubtitle)
        m_ownerSubtitle->setPlainText(owner ? QStringLiteral("مالک") : QStringLiteral("مستاجر"));
}

// Sets all three errors on each call, with an empty text where there is none, so a message from an
// earlier attempt disappears once its field has been corrected.
void UnitEditorPage::showErrors(const UnitForm::Errors &errors)
{
    m_name->setError(errors.name.value_or(QString()));
    m_mobile->setError(errors.mobile.value_or(QString()));
    m_ownerMobile->setError(errors.ownerMobile.value_or(QString()));
}

void UnitEditorPage::setSaving(bool saving)
{
    // Besides disabling the buttons, the flag makes submitUnit return at once and keeps the
    // unsaved-edits check from asking.
    m_saving = saving;
    m_save->setEnabled(!saving);
    if (m_saveNext)
        m_saveNext->setEnabled(!saving);
}

// Validates, then either saves directly or first asks what to do with the former resident. The
// question is answered in a callback, so this method can return before anything has been saved.
void UnitEditorPage::submitUnit(bool saveAndNext)
{
    if (m_saving)
        return;
    const UnitForm f = form();
    const UnitForm::Errors errors = f.validate();
    showErrors(errors);
    if (!errors.ok())
        return;
    // Only a stored unit can have a former resident. The name is compared with the copy of the
    // unit the page was opened with.
    if (m_unit && residentChanged(*m_unit, f.name)) {
        // Blocks a second submit while the question is open.
        setSaving(true);
        DialogBuilder()
            .objectName(QStringLiteral("residentChangeDialog"))
            .title(QStringLiteral("تغییر ساکن"))
            .message(residentChangeMessage(*m_unit, f.name), 13, 1.8)
            .button(QStringLiteral("فقط تغییر نام"), false, ButtonVariant::text, std::nullopt,
                    QStringLiteral("renameOnlyButton"))
            .button(QStringLiteral("ثبت در تاریخچه"), true, ButtonVariant::filled, std::nullopt,
                    QStringLiteral("keepHistoryButton"))
            .open(this, guarded([this, saveAndNext](const QVariant &answer) {
                      // Ends the blocking of the open dialog; save sets the flag again for its own
                      // run.
                      setSaving(false);
                      // Only "ثبت در تاریخچه" keeps the former resident; any other close renames.
                      save(saveAndNext, answer.typeId() == QMetaType::Bool && answer.toBool());
                  }));
        // The dialog's callback carries on from here; falling through would save a second time,
        // without waiting for the answer.
        return;
    }
    // Reached for a new unit, or when the resident's name is unchanged apart from spaces at its
    // ends.
    save(saveAndNext, false);
}

// Writes the form to the store, with a history entry for the former resident if asked, then closes
// the page or prepares it for the next unit. The form is read again here because a dialog may have
// stood between validation and this call.
void UnitEditorPage::save(bool saveAndNext, bool keepFormerResident)
{
    const UnitForm f = form();
    AppStore &s = store();
    const qint64 now = nowMillis();
    std::optional<UnitHistoryEntry> former;
    // Built from m_unit, not from the form, so the entry carries the old name and phone and not
    // those just typed.
    if (m_unit && keepFormerResident)
        former = formerResidentEntry(s, *m_unit, newId(), now);
    // The fresh id is used only for a new unit; an existing one keeps its own.
    const Unit record = f.toUnit(m_buildingId, m_unit, newId(), now);
    setSaving(true);
    // Clears the saving flag on every way out, including an exception from the store, so the
    // buttons work again after a failure. On the closing path it runs after close(), so the page
    // object must still exist when close() returns.
    struct Done {
        UnitEditorPage *page;
        ~Done() { page->setSaving(false); }
    } done{this};
    // A failure is not caught here: the page stays as it is and the guard shows it.
    const Unit saved = saveUnitWithHistory(s, record, !m_unit.has_value(), former);
    if (!saveAndNext) {
        close();
        return;
    }
    // Starts from the typed form, so what prepareNext leaves alone (floor, area, charge and the
    // owner switch) carries over to the next unit.
    UnitForm next = f;
    next.prepareNext(saved);
    setForm(next);
    // The prefilled values become the new unedited state; leaving right after a save then asks
    // nothing.
    m_start = form();
    showErrors({});
    // The next unit is typed from the top: its first field has the focus and is in view.
    m_name->lineEdit()->setFocus();
    scrollArea()->ensureWidgetVisible(m_name);
    showSnack(unitSavedNextMessage(saved), kSuccessColor);
}

void UnitEditorPage::deleteUnit()
{
    if (!m_unit)
        return;
    // The callback captures the store and the id instead of this, since it may run after the page
    // has closed. The store has to outlive it.
    AppStore *s = &store();
    const QString id = m_unit->id;
    deleteWithUndo(store(), id, unitDeletedMessage(*m_unit), [s, id] { s->deleteUnit(id); });
    close();
}

void UnitEditorPage::close()
{
    // Without a Navigator nothing happens and the page stays open.
    if (Navigator *navigator = Navigator::instance())
        navigator->remove(this);
}

void openUnitEditor(AppStore &store, const QString &buildingId, const std::optional<Unit> &unit)
{
    // The page is created only when there is a Navigator to take it. It holds its own copy of the
    // unit, so later changes in the store do not reach an open editor.
    if (Navigator *navigator = Navigator::instance())
        navigator->push(new UnitEditorPage(store, buildingId, unit));
}

} // namespace ravelto::ui
