// The painting helpers of the invoice cards: the title widths a long list keeps
// must answer every room as measuring the whole title would.
#include "invoices/invoice_paint.h"
#include "kit/fonts.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace ravelto::ui;

TEST(TextWidths, AnswerEveryRoomAsTheWholeTitleMeasures)
{
    ASSERT_TRUE(loadBundledFonts());
    // Persian words with their non-joiners, digits of both kinds, Latin words,
    // punctuation, brackets, and blanks at the ends and in pairs.
    const QStringList titles{
        QStringLiteral("قبض آب آبان ۱۴۰۳"),
        QStringLiteral("هزینه‌های دوره 123"),
        QStringLiteral("شارژ ماهانه مهر ۱۴۰۳ (واحدهای ۱ تا ۱۲)"),
        QStringLiteral("تعمیر آسانسور، Elevator fix 2024"),
        QStringLiteral("«نظافت» راه‌پله و پارکینگ"),
        QStringLiteral("بیمه ساختمان  سالانه"),
        QStringLiteral(" فاکتور "),
        QStringLiteral("۱۲۳۴۵۶۷۸۹۰"),
        QStringLiteral("Water bill"),
        QString(),
    };
    for (const QFont &font : {currentTheme().font(15, 700), currentTheme().font(12)}) {
        TextWidths widths(font);
        const QFontMetricsF metrics(font);
        for (const QString &title : titles) {
            const double whole = metrics.horizontalAdvance(title);
            // Rooms around the width (where a wrong sum would show), and far from it.
            for (const double room : {whole - 1.5, whole - 0.6, whole - 0.01, whole, whole + 0.01,
                                      whole + 0.6, whole + 1.5, whole / 2, whole * 2}) {
                EXPECT_EQ(widths.widerThan(title, room), whole > room)
                    << title.toStdString() << " in " << room << " (whole " << whole << ")";
            }
            EXPECT_NEAR(widths.width(title), whole, 0.5) << title.toStdString();
        }
    }
}
