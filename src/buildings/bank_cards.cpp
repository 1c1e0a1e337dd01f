/*
 * Shows a bank card as a tile and opens the form that adds, edits or deletes one. A click or key
 * press on the tile passes its card to the editor, which fills the fields, checks them on save and
 * writes through the store; the tile's make-default button writes to the store directly. The
 * tile's labels and badge are built in its constructor from the card it is given, and nothing here
 * refreshes them after a write. The store is held by reference throughout, so it must outlive both
 * the tile and the open form.
 */
#include "buildings/bank_cards.h"

#include "core/card_contact_forms.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/input_formatters.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/switch_row.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelto::ui {
namespace {

// The same colour as the right end of the card square's gradient.
const QColor kDefaultBadge(0x63, 0x66, 0xF1);

// The 44 × 44 card square: a gradient from #0EA5E9 at the left to #6366F1 at the right.
class CardSquare : public QWidget {
public:
    explicit CardSquare(QWidget *parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Widget coordinates are not mirrored, so the gradient keeps its direction in a
        // right-to-left layout too.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0x0E, 0xA5, 0xE9));
        g.setColorAt(1, QColor(0x63, 0x66, 0xF1));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 13, 13);
        drawIcon(p, QRectF(rect()), QStringLiteral("credit_card"), Qt::white, 22);
    }
};

} // namespace

// ---- tile ----

BankCardTile::BankCardTile(AppStore &store, const BankCard &card, QWidget *parent)
    : QFrame(parent), m_store(store), m_card(card)
{
    setObjectName(QStringLiteral("bankCardTile"));
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; Enter or Space opens the card's editor as a click does.
    setFocusPolicy(Qt::TabFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new CardSquare(this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto *holder = new TextLabel(card.holderName, 14, 700, this);
    holder->setMinimumWidth(1); // a long name is cut rather than widening the tile
    nameLine->addWidget(holder, 0);
    // The bank name is optional; without one the brackets are left out as well.
    if (!card.bankName.isEmpty()) {
        auto *bank = new TextLabel(QStringLiteral("(") + card.bankName + QStringLiteral(")"), 12, 400, this);
        bank->setOpacity(0.55);
        nameLine->addWidget(bank);
    }
    // Takes up the slack, which pushes the badge or button to the end of the line.
    nameLine->addStretch(1);
    // The badge (or the button that makes the card the default) ends the name's line, not
    // the tile's row: the card number keeps the whole width under it, so the tile fits a
    // narrow window at the largest text size without cutting the number.
    if (card.isDefault) {
        nameLine->addWidget(new StatusBadge(QStringLiteral("پیش‌فرض"), kDefaultBadge, {}, this), 0,
                            Qt::AlignVCenter);
    } else {
        m_makeDefault = new QPushButton(QStringLiteral("انتخاب پیش‌فرض"), this);
        m_makeDefault->setObjectName(QStringLiteral("makeDefaultButton"));
        m_makeDefault->setProperty("textSize", QStringLiteral("small"));
        setButtonVariant(m_makeDefault, ButtonVariant::text);
        // A copy of the id, because the card reference may be gone by the time the button is
        // clicked.
        const QString id = card.id;
        // The button consumes its own clicks, so choosing the default does not open the editor as
        // well.
        connect(m_makeDefault, &QPushButton::clicked, this, [this, id] { m_store.setDefaultBankCard(id); });
        nameLine->addWidget(m_makeDefault, 0, Qt::AlignVCenter);
    }
    texts->addLayout(nameLine);
    auto *number = new TextLabel(formatCardNumber(card.cardNumber), 13, 600, this);
    QFont f = number->font();
    // The spacing is added to the font the label already has, so its size and weight stay.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    number->setFont(f);
    // The digit groups must read left to right inside the right-to-left text. AlignAbsolute then
    // keeps the number on the right edge, since a plain AlignRight may be mirrored.
    number->setLayoutDirection(Qt::LeftToRight);
    number->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    number->setObjectName(QStringLiteral("cardNumber"));
    texts->addWidget(number, 0, Qt::AlignRight | Qt::AlignAbsolute);
    row->addLayout(texts, 1);
}

void BankCardTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The release reaches the tile that was pressed even when the pointer has left it, so the
    // position is checked: dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showBankCardEditor(m_store, m_card);
    QFrame::mouseReleaseEvent(event);
}

void BankCardTile::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad's Enter carries the keypad modifier, which is masked out so that it works too.
    // Combinations such as Ctrl+Enter go on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        showBankCardEditor(m_store, m_card);
        return;
    }
    QFrame::keyPressEvent(event);
}

void BankCardTile::paintEvent(QPaintEvent *event)
{
    // The frame is painted first, so the outline lies on top of its background.
    QFrame::paintEvent(event);
    const bool ring = showsFocusRing(this);
    if (!m_card.isDefault && !ring)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The focus ring takes the place of the default card's outline, so the two are not drawn over
    // each other.
    if (ring) {
        paintFocusRing(p, QRectF(rect()), 20);
        return;
    }
    p.setPen(QPen(currentTheme().primary(), 1.6));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width of 1.6, which keeps the whole stroke inside the tile.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8), 20, 20);
}

// ---- editor ----

Overlay *showBankCardEditor(AppStore &store, const std::optional<BankCard> &card)
{
    // One form serves both cases: a missing card means a new one, and this decides the title, the
    // button text and the flag passed to saveBankCard().
    const bool isNew = !card.has_value();
    auto *sheet = new FormSheet(isNew ? QStringLiteral("کارت بانکی جدید") : QStringLiteral("ویرایش کارت"));
    sheet->setObjectName(QStringLiteral("bankCardEditor"));
    FormField *holder = sheet->addField(QStringLiteral("نام صاحب حساب *"), QStringLiteral("person"));
    FormField *bank = sheet->addField(QStringLiteral("نام بانک"), QStringLiteral("account_balance"));
    FormField *number = sheet->addField(QStringLiteral("شماره کارت *"), QStringLiteral("credit_card"));
    holder->setObjectName(QStringLiteral("holderField"));
    bank->setObjectName(QStringLiteral("bankField"));
    number->setObjectName(QStringLiteral("numberField"));
    number->setLeftToRight();
    number->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Attached before the field is filled below, so it is in place for the first text as well as
    // for typing.
    attachCardNumberFormatter(number->lineEdit());
    SwitchButton *isDefault = nullptr;
    QWidget *switchRow = makeSwitchRow(
        QStringLiteral("کارت پیش‌فرض"),
        QStringLiteral("این کارت در پیامک سهم واحدها ارسال می‌شود"),
        &isDefault);
    isDefault->setObjectName(QStringLiteral("defaultSwitch"));
    sheet->addRow(switchRow);
    sheet->chainFocus({holder, bank, number});
    if (card) {
        holder->setText(card->holderName);
        bank->setText(card->bankName);
        number->setText(formatCardNumber(card->cardNumber));
        isDefault->setChecked(card->isDefault);
    } else {
        // The first card starts out marked as the default; the user can still switch that off.
        isDefault->setChecked(store.bankCards().isEmpty());
    }

    // Turns null once the sheet is deleted, so close() does nothing if the form has gone in the
    // meantime, for example while the delete question was still open.
    QPointer<FormSheet> guard(sheet);
    auto close = [guard] {
        if (guard)
            if (Overlay *o = Overlay::of(guard))
                o->finish();
    };
    // Runs after this function has returned, so the card is captured as a copy.
    auto save = [&store, card, isNew, holder, bank, number, isDefault, close] {
        // Both fields are checked before returning, so both errors show at once. An empty string
        // means valid, and passing it on replaces an earlier error.
        const QString holderError = validateCardHolder(holder->text());
        const QString numberError = validateCardNumber(number->text());
        holder->setError(holderError);
        number->setError(numberError);
        if (!holderError.isEmpty() || !numberError.isEmpty())
            return;
        const BankCard saved =
            bankCardFromFields({holder->text(), bank->text(), number->text(), isDefault->isChecked()},
                               card ? &*card : nullptr, nowMillis());
        // Closing comes last: if the save throws, the sheet stays open with what was typed.
        store.saveBankCard(saved, isNew);
        close();
    };
    // Stays empty for a new card, which has nothing to delete.
    std::function<void()> remove;
    if (card) {
        remove = [&store, card, guard, close] {
            confirmDialog(QStringLiteral("کارت «") + card->holderName + QStringLiteral("» حذف شود؟"),
                          QStringLiteral("حذف کارت"), [&store, id = card->id, guard, close](bool yes) {
                              // Answering no leaves the editor open with its edits.
                              if (!yes)
                                  return;
                              store.deleteBankCard(id);
                              close();
                          });
        };
    }
    sheet->setButtons(isNew ? QStringLiteral("ثبت کارت") : QStringLiteral("ذخیره"), save, remove);
    Overlay *overlay = Overlay::open(sheet, {}, sheet->overlayOptions());
    // Set once the sheet is open, so typing starts in the holder's name, the first field of the
    // focus chain.
    holder->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
