/*
 * Sends key events and programmatic text to line edits, then compares the text and the caret that
 * the attached formatters leave behind. Field builds an edit with the amount or the card
 * formatter, while the test for Persian digits attaches its formatter directly. The table rows
 * carry a start text, a caret position, an action and the expected result; their loops set the
 * text before the caret, because the position counts characters of the formatted text. The last
 * test draws two filled fields into a picture when an environment variable names a folder.
 */
#include "core/format.h"
#include "kit/fonts.h"
#include "kit/input_formatters.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace ravelto::ui;

namespace {

enum class Kind { Amount, Card };

// One line edit with its formatter, shown right to left as in the application.
struct Field {
    // The formatter is attached before a test sets any text, so a start text such as 1234 is
    // already grouped when the caret is placed in it.
    explicit Field(Kind kind)
    {
        edit.setLayoutDirection(Qt::RightToLeft);
        if (kind == Kind::Amount)
            attachAmountFormatter(&edit);
        else
            attachCardNumberFormatter(&edit);
        edit.show();
        edit.setFocus();
    }
    QLineEdit edit;
};

// Types a text key by key. QTest::keyClicks knows only ASCII, so other characters
// (Persian and Arabic-Indic digits) are sent with their code point as the key, as a
// Persian keyboard layout does.
void typeText(QLineEdit *edit, const QString &keys)
{
    for (QChar c : keys) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(edit, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
    }
}

// Every text the field showed after each key typed.
QStringList typeEach(QLineEdit &edit, const QString &keys)
{
    QStringList shown;
    for (QChar c : keys) {
        typeText(&edit, QString(c));
        shown << edit.text();
        // The caret is expected at the end after each key, so this helper suits keys typed at the
        // end of the text; edits in the middle go through EditCase.
        EXPECT_EQ(edit.cursorPosition(), edit.text().size()) << "after typing " << QString(c).toStdString();
    }
    return shown;
}

// One edit and its outcome. Both caret positions count characters of the formatted text,
// separators included: 1234 shows as ۱،۲۳۴, so cursor 2 stands just behind the separator.
struct EditCase {
    const char *name;
    Kind kind;
    QString start;
    int cursor;
    std::function<void(QLineEdit &)> act;
    QString text;
    int cursorAfter;
};

void backspace(QLineEdit &e)
{
    QTest::keyClick(&e, Qt::Key_Backspace);
}
void del(QLineEdit &e)
{
    QTest::keyClick(&e, Qt::Key_Delete);
}
std::function<void(QLineEdit &)> type(const QString &keys)
{
    // The keys are captured by value because the returned function runs later, from the test's
    // loop, when the string passed in may be gone.
    return [keys](QLineEdit &e) { typeText(&e, keys); };
}

} // namespace

TEST(AmountInputFormatter, TypingDigitsGroupsThemWithTheCaretAtTheEnd)
{
    Field f(Kind::Amount);
    EXPECT_EQ(typeEach(f.edit, QStringLiteral("12345")),
              (QStringList{QStringLiteral("۱"), QStringLiteral("۱۲"), QStringLiteral("۱۲۳"),
                           QStringLiteral("۱،۲۳۴"), QStringLiteral("۱۲،۳۴۵")}));
    // Five presses empty a text of six characters: each one takes a digit, and regrouping drops
    // the separator by itself. The field must end up empty and not at zero.
    for (int i = 0; i < 5; ++i)
        backspace(f.edit);
    EXPECT_EQ(f.edit.text(), QString());
}

TEST(AmountInputFormatter, PersianAndArabicDigitsAreTyped)
{
    Field f(Kind::Amount);
    // One number typed from three digit sets: two Persian digits, an Arabic-Indic three and an
    // ASCII four.
    EXPECT_EQ(typeEach(f.edit, QStringLiteral("۱۲٣4")).last(), QStringLiteral("۱،۲۳۴"));
}

TEST(AmountInputFormatter, TwentiethDigitFallsBackToZero)
{
    Field f(Kind::Amount);
    // This is the largest signed 64-bit value, 19 digits long, and it must still be shown in full.
    // The extra digit typed below takes the number out of that range, and the field then shows
    // zero.
    typeEach(f.edit, QStringLiteral("9223372036854775807"));
    EXPECT_EQ(f.edit.text(), QStringLiteral("۹،۲۲۳،۳۷۲،۰۳۶،۸۵۴،۷۷۵،۸۰۷"));
    typeEach(f.edit, QStringLiteral("1"));
    EXPECT_EQ(f.edit.text(), QStringLiteral("۰"));
}

TEST(InputFormatters, EditsKeepTheCaretBesideItsDigits)
{
    // The caret is expected behind the same digits as before the regrouping, not at the same
    // index. Backspace at 5 in ۱،۲۳۴،۵۶۷ removes the ۴; three digits remain before the caret, so
    // it lands at 3 in ۱۲۳،۵۶۷. A separator is stepped over: backspace at 5 in 1234-5678 takes the
    // 4 and gives 1235-678.
    const EditCase cases[] = {
        {"amount: blank text becomes empty", Kind::Amount, QString(), 0, type(QStringLiteral("   ")),
         QString(), 0},
        {"amount: a typed zero shows", Kind::Amount, QString(), 0, type(QStringLiteral("0")),
         QStringLiteral("۰"), 1},
        {"amount: no digit shows zero", Kind::Amount, QString(), 0, type(QStringLiteral("a")),
         QStringLiteral("۰"), 1},
        {"amount: digit typed in the middle", Kind::Amount, QStringLiteral("12345"), 1,
         type(QStringLiteral("9")), QStringLiteral("۱۹۲،۳۴۵"), 2},
        {"amount: digit typed at the start", Kind::Amount, QStringLiteral("234"), 0,
         type(QStringLiteral("1")), QStringLiteral("۱،۲۳۴"), 1},
        {"amount: leading zero typed at the start", Kind::Amount, QStringLiteral("234"), 0,
         type(QStringLiteral("0")), QStringLiteral("۲۳۴"), 0},
        {"amount: backspace behind a separator removes the digit", Kind::Amount, QStringLiteral("1234"), 2,
         backspace, QStringLiteral("۲۳۴"), 0},
        {"amount: delete before a separator removes the digit", Kind::Amount, QStringLiteral("1234"), 1, del,
         QStringLiteral("۱۳۴"), 1},
        {"amount: backspace in the middle regroups", Kind::Amount, QStringLiteral("1234567"), 5, backspace,
         QStringLiteral("۱۲۳،۵۶۷"), 3},
        {"card: four digits show no dash", Kind::Card, QString(), 0, type(QStringLiteral("6037")),
         QStringLiteral("6037"), 4},
        {"card: the fifth digit opens a group", Kind::Card, QString(), 0, type(QStringLiteral("60379")),
         QStringLiteral("6037-9"), 6},
        {"card: persian digits become ascii", Kind::Card, QString(), 0, type(QStringLiteral("۶۰۳۷۹۹۷۵")),
         QStringLiteral("6037-9975"), 9},
        {"card: seventeen digits keep sixteen", Kind::Card, QString(), 0,
         type(QStringLiteral("12345678901234567")), QStringLiteral("1234-5678-9012-3456"), 19},
        {"card: typed dashes and spaces are dropped", Kind::Card, QString(), 0,
         type(QStringLiteral("1234 - 5678")), QStringLiteral("1234-5678"), 9},
        {"card: backspace behind a dash removes the digit", Kind::Card, QStringLiteral("12345678"), 5,
         backspace, QStringLiteral("1235-678"), 3},
        {"card: digit typed in the middle", Kind::Card, QStringLiteral("12345678"), 2,
         type(QStringLiteral("0")), QStringLiteral("1203-4567-8"), 3},
        {"card: digit typed into a full number is cut at the end", Kind::Card,
         QStringLiteral("1234567890123456"), 0, type(QStringLiteral("9")),
         QStringLiteral("9123-4567-8901-2345"), 1},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        Field f(c.kind);
        // setText moves the caret to the end, so the caret has to be placed after it.
        f.edit.setText(c.start);
        f.edit.setCursorPosition(c.cursor);
        c.act(f.edit);
        EXPECT_EQ(f.edit.text(), c.text);
        EXPECT_EQ(f.edit.cursorPosition(), c.cursorAfter);
    }
}

TEST(InputFormatters, ProgrammaticTextIsFormattedToo)
{
    Field amount(Kind::Amount);
    amount.edit.setText(QStringLiteral("2500000"));
    EXPECT_EQ(amount.edit.text(), QStringLiteral("۲،۵۰۰،۰۰۰"));
    // hasAcceptableInput asks the input mask and the validator, if the field has them; the grouped
    // text with its separators must pass as well as plain digits.
    EXPECT_TRUE(amount.edit.hasAcceptableInput());

    Field card(Kind::Card);
    card.edit.setText(QStringLiteral("۶۰۳۷ ۹۹۷۵ ۱۲۳۴ ۵۶۷۸"));
    EXPECT_EQ(card.edit.text(), QStringLiteral("6037-9975-1234-5678"));

    // A field that already holds text when the formatter is attached.
    QLineEdit filled;
    // The text is set before the formatter is attached, so no later change triggers the grouping:
    // attaching has to format what is there.
    filled.setText(QStringLiteral("12000"));
    attachAmountFormatter(&filled);
    EXPECT_EQ(filled.text(), QStringLiteral("۱۲،۰۰۰"));
}

TEST(PersianDigitsInputFormatter, DigitsShowPersianAndTheRestAsTyped)
{
    using Others = PersianDigitsInputFormatter::Others;
    struct Case {
        const char *name;
        // keep leaves other characters in the text, leaveOut drops them and keeps the digits.
        Others others;
        QString start;
        int cursor;
        std::function<void(QLineEdit &)> act;
        QString text;
        int cursorAfter;
    };
    // With keep, a blank is an ordinary character: backspace at 3 in ۱۲ ۳۴ removes the blank
    // itself, unlike the separators of an amount. With leaveOut, inserting a letter, a 3 and
    // another letter at 1 in ۱۲ adds the 3 alone, and the caret moves by one to 2.
    const Case cases[] = {
        {"ascii and arabic-indic digits", Others::keep, QString(), 0, type(QStringLiteral("09٣5")),
         QStringLiteral("۰۹۳۵"), 4},
        {"separators stay", Others::keep, QString(), 0, type(QStringLiteral("1، 3-5 / 7.5")),
         QStringLiteral("۱، ۳-۵ / ۷.۵"), 12},
        {"digit typed in the middle", Others::keep, QStringLiteral("0935"), 2, type(QStringLiteral("1")),
         QStringLiteral("۰۹۱۳۵"), 3},
        {"backspace removes the blank before the caret", Others::keep, QStringLiteral("12 34"), 3, backspace,
         QStringLiteral("۱۲۳۴"), 2},
        {"digits alone: a letter is refused", Others::leaveOut, QStringLiteral("3"), 1,
         type(QStringLiteral("a")), QStringLiteral("۳"), 1},
        {"digits alone: a paste keeps its digits", Others::leaveOut, QStringLiteral("12"), 1,
         [](QLineEdit &e) { e.insert(QStringLiteral("ط 3 ب")); }, QStringLiteral("۱۳۲"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit;
        edit.setLayoutDirection(Qt::RightToLeft);
        attachPersianDigitsFormatter(&edit, c.others);
        edit.show();
        edit.setFocus();
        edit.setText(c.start);
        // Setting the text swaps the digits one for one, so a caret position counted in the start
        // text also holds in the shown text.
        EXPECT_EQ(edit.text(), ravelto::toPersianDigits(c.start));
        edit.setCursorPosition(c.cursor);
        c.act(edit);
        EXPECT_EQ(edit.text(), c.text);
        EXPECT_EQ(edit.cursorPosition(), c.cursorAfter);
    }
}

TEST(InputFormatters, EachKeyChangesTheTextOnce)
{
    Field f(Kind::Amount);
    // textEdited reports edits by the user. Four keys must give four signals, so the formatter's
    // own rewriting may not send another, and the signal must already carry the grouped text.
    QSignalSpy edited(&f.edit, &QLineEdit::textEdited);
    QTest::keyClicks(&f.edit, QStringLiteral("1234"));
    ASSERT_EQ(edited.count(), 4);
    EXPECT_EQ(edited.last().first().toString(), QStringLiteral("۱،۲۳۴"));
}

TEST(InputFormatters, RenderForALook)
{
    // Without the variable the test is skipped, so an ordinary run writes no picture.
    const QByteArray out = qgetenv("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    // The fonts are loaded before the panel asks for the family by name; otherwise Qt would
    // substitute another font if the family is not installed.
    ravelto::ui::loadBundledFonts();
    QWidget panel;
    panel.setLayoutDirection(Qt::RightToLeft);
    panel.setFont(QFont(kTextFontFamily, 14));
    // The layout belongs to the panel, and addWidget makes both edits its children, so they are
    // deleted with the panel at the end of the test.
    auto *layout = new QVBoxLayout(&panel);
    auto *amount = new QLineEdit;
    attachAmountFormatter(amount);
    amount->setText(QStringLiteral("۱۲۳۴۵۶۷۸۹"));
    auto *card = new QLineEdit;
    attachCardNumberFormatter(card);
    card->setText(QStringLiteral("۶۰۳۷۹۹۷۵۱۲۳۴۵۶۷۸"));
    layout->addWidget(amount);
    layout->addWidget(card);
    panel.resize(360, 110);
    // The folder is created first because saving does not create it and would fail.
    QDir().mkpath(QString::fromLocal8Bit(out));
    ASSERT_TRUE(panel.grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/input_formatters.png")));
}
