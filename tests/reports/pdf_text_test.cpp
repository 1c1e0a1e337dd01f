// The text of a PDF reads back as it was drawn. Every Persian letter in each of
// its joining forms, the letters Arabic keyboards type, ligatures, words with a
// zero-width non-joiner, Persian, Arabic-Indic and ASCII digits and the Persian
// comma are drawn one line each, regular and bold, and pdftotext must give each
// line back exactly: no presentation form, no letter lost, the non-joiner kept.
// Lines of several words with numbers and signs between them give back their
// words; the order of the spaces and signs around them is pdftotext's own (it
// writes a right-to-left line with embedding marks for display, and takes the
// Persian comma and the digits for left-to-right runs).

#include "platform/late_modules.h"
#include "platform/picture_files.h"
#include "reports/export_pipeline.h"
#include "reports/report_frame.h"
#include "support/pdf_tools.h"
#include "ui/shell_test_support.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// One word a line, each twice as far from the next as its own height.
class WordsView : public ReportView {
public:
    explicit WordsView(QStringList words) : m_words(std::move(words)) { rebuild(); }

protected:
    void gather() override {}
    double draw(ReportPainter &rp) const override
    {
        double y = 24;
        for (qsizetype i = 0; i < m_words.size(); ++i) {
            const int weight = i % 2 == 0 ? 400 : 700;
            const double h = rp.lineHeight(14, weight);
            rp.allowBreak(y);
            rp.text(QRectF(report::kSide, y, rp.width() - 2 * report::kSide, h), m_words[i], 14, weight,
                    report::kText);
            y += 2 * h;
        }
        return y + report::kBottomPadding;
    }

private:
    QStringList m_words;
};

// Each letter where it joins: alone, at the start, in the middle and at the end
// of a word (the letters that join only to the one before, alone and at the end).
QStringList joiningForms()
{
    const QString both = QStringLiteral("بپتثجچحخسشصضطظعغفقکگلمنهیئيك");
    const QString before = QStringLiteral("اآأإدذرزژوؤة");
    const QString b = QStringLiteral("ب");
    const QString alef = QStringLiteral("ا");
    QStringList words;
    for (const QChar letter : both) {
        const QString l(letter);
        words << l << l + alef << b + l + alef << b + l;
    }
    for (const QChar letter : before) {
        const QString l(letter);
        words << l << b + l;
    }
    words << QStringLiteral("ء");
    return words;
}

QStringList otherWords()
{
    return {
        QStringLiteral("پرداخت"),
        QStringLiteral("مدیر ساختمان"),
        QStringLiteral("واریز"),
        QStringLiteral("سوابق"),
        QStringLiteral("می‌شود"),
        QStringLiteral("هزینه‌ها"),
        QStringLiteral("جمع پرداخت‌شده"),
        QStringLiteral("به‌روزرسانی"),
        QStringLiteral("‌آغاز با نیم‌فاصله"),
        QStringLiteral("لا"),
        QStringLiteral("سلام"),
        QStringLiteral("عبدالله"),
        QStringLiteral("۰۱۲۳۴۵۶۷۸۹"),
        QStringLiteral("٠١٢٣٤٥٦٧٨٩"),
        QStringLiteral("0123456789"),
        QStringLiteral("واحدهای ۳،۴"),
        QStringLiteral("۱۵۰،۰۰۰"),
    };
}

// Lines whose words pdftotext gives back, with spaces and signs in an order of its own.
QStringList phrases()
{
    return {
        QStringLiteral("آب، برق، گاز"),
        QStringLiteral("۱۲٬۵۰۰٬۰۰۰ تومان"),
        QStringLiteral("−۷۵٬۰۰۰ تومان"),
        QStringLiteral("شارژ ماهانه ۲۴ — ۱۴۰۳/۰۷/۰۱  •  پرداخت شد"),
        QStringLiteral("Ravelto  •  ۱۴۰۳/۰۷/۰۵"),
        QStringLiteral("شماره کارت واریز: \u20666037-9912-3456-7890\u2069 به نام مدیر ساختمان (ملت)"),
    };
}

// The lines of the document's text, the page numbers left out.
QStringList linesOf(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty() && !line.contains(QLatin1Char('\f')) && !line.startsWith(QStringLiteral("صفحه ")))
            lines << line;
    }
    return lines;
}

bool hasPresentationForm(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[\uFB50-\uFDFF\uFE70-\uFEFF]")));
}

TEST(PdfText, EveryLetterInEveryJoiningFormDigitAndNonJoinerReadsBackAsDrawn)
{
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    ASSERT_NE(platform::pdfTextModule(), nullptr) << "libravelto_pdftext.so beside the tests";
    const QStringList words = joiningForms() + otherWords();
    WordsView view(words + phrases());
    const ReportPdf pdf = reportPdf(&view, QStringLiteral("words"));
    EXPECT_TRUE(pdf.textMapped);
    EXPECT_GT(pdf.pages, 1);

    const testing_support::PdfFile file(pdf.bytes);
    if (const QString dir = shell_test::pictureFolder(QStringLiteral("documents")); !dir.isEmpty()) {
        QFile out(dir + QStringLiteral("/words.pdf"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pdf.bytes);
    }
    const QString text = file.readBack();
    EXPECT_FALSE(hasPresentationForm(text));
    const QStringList lines = linesOf(text);
    ASSERT_EQ(lines.size(), words.size() + phrases().size()) << text.toStdString();
    for (qsizetype i = 0; i < words.size(); ++i)
        EXPECT_EQ(lines[i], words[i]) << i;
    for (qsizetype i = 0; i < phrases().size(); ++i) {
        QStringList read = testing_support::textWords(lines[words.size() + i]);
        QStringList drawn = testing_support::textWords(phrases()[i]);
        read.sort();
        drawn.sort();
        EXPECT_EQ(read, drawn) << phrases()[i].toStdString();
    }
    if (testing_support::PdfFile::qpdfFound()) {
        EXPECT_EQ(file.structureFaults(), QString());
    }
}

// Without the log's glyphs in step with the document's, the document is left as
// Qt wrote it rather than given a wrong text.
TEST(PdfText, DocumentNotInStepWithTheLogIsLeftAsItWas)
{
    const platform::PdfTextModule *module = platform::pdfTextModule();
    ASSERT_NE(module, nullptr);
    platform::PdfPages pages(QSizeF(595, 842), QStringLiteral("t"));
    QFont font(QStringLiteral("Vazirmatn"));
    font.setPixelSize(14);
    pages.painter().setFont(font);
    pages.painter().drawText(QPointF(100, 100), QStringLiteral("پرداخت"));
    const QByteArray written = pages.finish();
    EXPECT_FALSE(pages.textMapped()); // nothing was logged

    platform::PdfTextLog log; // says nothing of the six glyphs drawn
    EXPECT_TRUE(module->mapText(written, log).isEmpty());
    log.newPage(); // two pages logged for a document of one
    EXPECT_TRUE(module->mapText(written, log).isEmpty());
    EXPECT_TRUE(module->mapText(QByteArray("%PDF-1.4 not a document"), platform::PdfTextLog()).isEmpty());
}

} // namespace
