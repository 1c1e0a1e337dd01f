// The documents a manager sends out, on a building of 40 units with two years of
// monthly invoices: the all-units statement over everything, the current year
// and the current month, one unit's statement, and a 40-unit invoice image, each
// as a PDF and as a PNG. Every PDF is read back the way a viewer reads it: its
// pages counted and numbered, no text under 9 pt, every page ending where a row
// ends, the QR code read from a 150-dpi render, every text drawn read back as
// drawn, a card or table going on over a page with its head repeated, the
// file's structure sound; the longest name and title appear whole in every
// picture.

#include "core/accounting.h"
#include "core/accounting_fixture.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "platform/barcodes.h"
#include "reports/export_pipeline.h"
#include "reports/report_views.h"
#include "support/pdf_tools.h"
#include "ui/shell_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::jalaliNoon;

namespace {

const QString kLongName = QStringLiteral("سیدمحمدحسین موسوی‌نژاد اصفهانی");
const QString kLongTitle = QStringLiteral(
    "هزینه‌های نگهداری، نظافت و تعمیرات آسانسور مهر ماه ۱۴۰۳");
const QString kCard = QStringLiteral("6037991234567890");

QString withoutSpaces(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Keeps every text the pictures draw while it lives.
class DrawnTexts {
public:
    DrawnTexts() { recordDrawnTextsForTesting(&texts); }
    ~DrawnTexts() { recordDrawnTextsForTesting(nullptr); }
    bool anyContains(const QString &part) const
    {
        return std::any_of(texts.cbegin(), texts.cend(),
                           [&](const DrawnText &t) { return t.text.contains(part); });
    }
    QList<DrawnText> texts;
};

class FortyUnitBuilding : public testing_support::AccountingFixture {
protected:
    void SetUp() override
    {
        AccountingFixture::SetUp();
        AppStore::Batch batch(*store);
        Building b;
        b.id = QStringLiteral("b1");
        b.name = QStringLiteral("مجتمع مسکونی یاس");
        store->saveBuilding(b, true);
        BankCard card;
        card.id = QStringLiteral("card1");
        card.holderName = QStringLiteral("مدیر ساختمان");
        card.bankName = QStringLiteral("ملت");
        card.cardNumber = kCard;
        card.isDefault = true;
        store->saveBankCard(card, true);
        QStringList units;
        for (int n = 1; n <= 40; ++n) {
            Unit u;
            u.id = QStringLiteral("u%1").arg(n);
            u.buildingId = b.id;
            u.unitNumber = QString::number(n);
            u.name = n == 12 ? kLongName : QStringLiteral("ساکن %1").arg(n);
            u.residents = 1 + n % 4;
            store->saveUnit(u, true);
            units.append(u.id);
        }
        // 24 monthly invoices up to Mehr 1403, the last with the long title.
        for (int i = 0; i < 24; ++i) {
            const int month = (8 + i - 1) % 12 + 1;
            const int year = 1401 + (8 + i - 1) / 12;
            const QString id = QStringLiteral("i%1").arg(i + 1);
            Invoice inv = makeInvoice(id, jalaliNoon(year, month, 1));
            inv.title = i == 23 ? kLongTitle : QStringLiteral("شارژ ماهانه %1").arg(i + 1);
            InvoiceItem water = makeItem(QStringLiteral("water"), id, 4'000'000, units);
            water.title = QStringLiteral("قبض آب");
            water.category = QStringLiteral("water");
            InvoiceItem clean = makeItem(QStringLiteral("clean"), id, 2'000'000, units);
            clean.title = QStringLiteral("نظافت");
            clean.category = QStringLiteral("cleaning");
            saveInvoice(*store, inv, {water, clean}, true);
            lastInvoice = id;
        }
        batch.commit();
        // Some paid, so the cards and rows differ.
        for (int n = 1; n <= 40; n += 3)
            toggleUnitPaid(*store, QStringLiteral("i24"), QStringLiteral("u%1").arg(n));
        building = *store->building(QStringLiteral("b1"));
        longUnit = *store->unit(QStringLiteral("u12"));
    }

    struct Document {
        const char *name;
        std::function<std::unique_ptr<ReportView>()> make;
        int expectedPages; // at least
        bool showsLongName;
    };

    std::unique_ptr<ReportView> unitsStatement(ReportRange range, const QString &label)
    {
        auto view = std::make_unique<UnitsStatementView>(*store);
        view->setBuilding(building);
        PeriodChoice choice;
        choice.mode = range;
        view->setPeriod(statementPeriodBounds(choice, now), label);
        view->rebuild();
        return view;
    }

    QList<Document> documents()
    {
        return {
            {"units-statement-all",
             [this] { return unitsStatement(ReportRange::all, QStringLiteral("همه سوابق")); }, 20, true},
            {"units-statement-year",
             [this] { return unitsStatement(ReportRange::year, QStringLiteral("سال جاری")); }, 6, true},
            {"units-statement-month",
             [this] { return unitsStatement(ReportRange::month, QStringLiteral("ماه جاری")); }, 3, true},
            {"unit-statement-all",
             [this] {
                 auto view = std::make_unique<UnitStatementView>(*store);
                 view->setUnit(longUnit);
                 view->setPeriod({}, QStringLiteral("همه سوابق"));
                 view->rebuild();
                 return std::unique_ptr<ReportView>(std::move(view));
             },
             3, true},
            {"invoice-image",
             [this] {
                 auto view = std::make_unique<InvoiceImageView>(*store);
                 view->setInvoice(*store->invoice(lastInvoice));
                 view->rebuild();
                 return std::unique_ptr<ReportView>(std::move(view));
             },
             2, true},
        };
    }

    Building building;
    Unit longUnit;
    QString lastInvoice;
};

TEST_F(FortyUnitBuilding, EveryPdfIsLegibleNumberedAndCutBetweenRows)
{
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    const QString dir = shell_test::pictureFolder(QStringLiteral("documents"));
    for (const Document &d : documents()) {
        SCOPED_TRACE(d.name);
        const std::unique_ptr<ReportView> view = d.make();
        DrawnTexts drawn;
        const ReportPdf pdf = reportPdf(view.get(), QString::fromLatin1(d.name));
        EXPECT_GE(pdf.pages, d.expectedPages);
        EXPECT_GE(pdf.smallestTextPoints, 9.0);
        EXPECT_LT(pdf.bytes.size(), 2 * 1024 * 1024);

        // Every page but the last ends where a row ends.
        const ReportView::Layout layout =
            view->layOut(document::kDocumentWidth, document::kSmallestPoints / document::kScale);
        for (qsizetype i = 0; i + 1 < pdf.spans.size(); ++i) {
            EXPECT_TRUE(std::any_of(layout.breaks.cbegin(), layout.breaks.cend(),
                                    [&](const ReportBreak &b) { return b.y == pdf.spans[i].bottom; }))
                << "page " << i + 1;
        }

        const testing_support::PdfFile file(pdf.bytes);
        ASSERT_EQ(file.pages(), pdf.pages);
        for (int page = 1; page <= pdf.pages; ++page) {
            const QString expected = withoutSpaces(pageNumberText(page, pdf.pages));
            EXPECT_TRUE(withoutSpaces(file.text(page)).contains(expected)) << "page " << page;
        }
        QStringList codes;
        for (const platform::DetectedCode &code : platform::decodeBarcodes(file.render(1, 150)))
            codes.append(code.text);
        EXPECT_TRUE(codes.contains(kCard)) << codes.join(u' ').toStdString();

        // Names and titles are drawn whole, never cut with an ellipsis.
        EXPECT_EQ(drawn.anyContains(kLongName), d.showsLongName);
        EXPECT_TRUE(drawn.anyContains(kLongTitle));
        EXPECT_FALSE(drawn.anyContains(QStringLiteral("…")));

        if (!dir.isEmpty()) {
            QFile out(QStringLiteral("%1/%2.pdf").arg(dir, QString::fromLatin1(d.name)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(pdf.bytes);
        }
    }
}

// Every word drawn on the pages (of names, titles, dates, amounts, the card's
// sentence) is in the text pdftotext reads, as often as it was drawn, in its
// letters, none of them lost or left in a joined form: «پرداخت» as often as it
// was drawn, never «رداخت» alone.
TEST_F(FortyUnitBuilding, EveryPdfReadsBackEveryTextDrawn)
{
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    ASSERT_TRUE(testing_support::PdfFile::qpdfFound()) << "qpdf (tools/deps.sh)";
    const QRegularExpression presentationForm(QStringLiteral("[\uFB50-\uFDFF\uFE70-\uFEFF]"));
    const QRegularExpression directionMarks(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    for (const Document &d : documents()) {
        SCOPED_TRACE(d.name);
        const std::unique_ptr<ReportView> view = d.make();
        DrawnTexts drawn;
        const ReportPdf pdf = reportPdf(view.get(), QString::fromLatin1(d.name));
        EXPECT_TRUE(pdf.textMapped);
        const testing_support::PdfFile file(pdf.bytes);
        EXPECT_EQ(file.structureFaults(), QString());
        const QString text = file.readBack();
        EXPECT_FALSE(text.contains(presentationForm));
        QHash<QString, int> read;
        for (const QString &word : testing_support::textWords(text))
            ++read[word];
        QHash<QString, int> wanted;
        int paid = 0;
        for (const DrawnText &t : drawn.texts) {
            paid += int(t.text.count(QStringLiteral("پرداخت")));
            for (const QString &word : testing_support::textWords(QString(t.text).remove(directionMarks)))
                ++wanted[word];
        }
        ASSERT_GT(wanted.size(), 30);
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            EXPECT_EQ(read.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_GT(paid, 0);
        EXPECT_EQ(int(text.count(QStringLiteral("پرداخت"))), paid);
        EXPECT_EQ(int(text.count(QStringLiteral("رداخت"))), paid);
    }
}

// A page that goes on inside a unit card begins with the card's head and
// "(ادامه)"; one that goes on with the invoice's table of shares, with its
// column header. Unit 5's card, with 60 manual entries besides its 24 shares,
// is taller than a page.
TEST_F(FortyUnitBuilding, PagesThatGoOnWithACardOrTableRepeatItsHead)
{
    ASSERT_TRUE(testing_support::PdfFile::toolsFound()) << "poppler-utils (tools/deps.sh)";
    {
        AppStore::Batch batch(*store);
        for (int i = 0; i < 60; ++i) {
            LedgerEntry e;
            e.id = QStringLiteral("l%1").arg(i);
            e.buildingId = building.id;
            e.unitId = QStringLiteral("u5");
            e.type = i % 2 ? LedgerType::credit : LedgerType::debit;
            e.amount = 10'000 + i;
            e.title = QStringLiteral("ثبت %1").arg(i);
            e.date = jalaliNoon(1403, 6, 1);
            store->saveLedgerEntry(e, true);
        }
        batch.commit();
    }
    auto statement = unitsStatement(ReportRange::all, QStringLiteral("همه سوابق"));
    const auto &cards = static_cast<UnitsStatementView *>(statement.get())->figures().cards;
    const ReportPdf pdf = reportPdf(statement.get(), QStringLiteral("units"));
    const testing_support::PdfFile file(pdf.bytes);
    if (const QString dir = shell_test::pictureFolder(QStringLiteral("documents")); !dir.isEmpty()) {
        QFile out(dir + QStringLiteral("/units-statement-continued.pdf"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pdf.bytes);
    }
    int continued = 0;
    for (qsizetype i = 0; i < pdf.spans.size(); ++i) {
        const PageSpan &span = pdf.spans[i];
        const QStringList words = testing_support::textWords(file.readBack(int(i) + 1));
        EXPECT_EQ(words.count(QStringLiteral("ادامه")), span.repeat >= 0 ? 1 : 0) << "page " << i + 1;
        if (span.repeat < 0)
            continue;
        ++continued;
        ASSERT_LT(span.repeat, cards.size());
        // The page's first line: the unit's label and "(ادامه)".
        QStringList head = testing_support::textWords(toPersianDigits(unitLabel(cards[span.repeat].unit)) +
                                                      QStringLiteral(" (ادامه)"));
        QStringList first = words.mid(0, head.size());
        head.sort();
        first.sort();
        EXPECT_EQ(first, head) << "page " << i + 1 << ": " << words.join(u' ').toStdString();
    }
    EXPECT_GE(continued, 2) << "unit 5's card goes on over two pages";

    // Unit 5's own statement goes on inside its sections: such a page begins
    // with the section's title and "(ادامه)".
    UnitStatementView unitView(*store);
    unitView.setUnit(*store->unit(QStringLiteral("u5")));
    unitView.setPeriod({}, QStringLiteral("همه سوابق"));
    unitView.rebuild();
    const ReportPdf unitPdf = reportPdf(&unitView, QStringLiteral("unit"));
    const testing_support::PdfFile unitFile(unitPdf.bytes);
    const QHash<int, QString> sections = {
        {0, QStringLiteral("سهم فاکتورها")},
        {2, QStringLiteral("ثبت‌های دستی بدهکاری / بستانکاری")}};
    QSet<int> sectionsGoingOn;
    for (qsizetype i = 0; i < unitPdf.spans.size(); ++i) {
        const PageSpan &span = unitPdf.spans[i];
        const QStringList words = testing_support::textWords(unitFile.readBack(int(i) + 1));
        EXPECT_EQ(words.count(QStringLiteral("ادامه")), span.repeat >= 0 ? 1 : 0) << "page " << i + 1;
        if (span.repeat < 0)
            continue;
        ASSERT_TRUE(sections.contains(span.repeat)) << span.repeat;
        sectionsGoingOn.insert(span.repeat);
        QStringList head = testing_support::textWords(sections[span.repeat] + QStringLiteral(" (ادامه)"));
        QStringList first = words.mid(0, head.size());
        head.sort();
        first.sort();
        EXPECT_EQ(first, head) << "page " << i + 1 << ": " << words.join(u' ').toStdString();
    }
    EXPECT_EQ(sectionsGoingOn.size(), 2) << "its shares and its manual entries each go on over a page";

    InvoiceImageView invoice(*store);
    invoice.setInvoice(*store->invoice(lastInvoice));
    invoice.rebuild();
    const ReportPdf invoicePdf = reportPdf(&invoice, QStringLiteral("invoice"));
    ASSERT_GE(invoicePdf.pages, 2);
    const testing_support::PdfFile invoiceFile(invoicePdf.bytes);
    for (int page = 1; page <= invoicePdf.pages; ++page) {
        const QString text = withoutSpaces(invoiceFile.readBack(page));
        const bool table = text.contains(QStringLiteral("ساکن"));
        EXPECT_EQ(text.contains(QStringLiteral("سهم(تومان)")), table) << "page " << page;
        EXPECT_EQ(text.contains(QStringLiteral("وضعیتپرداخت")), table) << "page " << page;
        if (page > 1 && table) {
            EXPECT_GE(invoicePdf.spans[page - 1].repeat, 0) << "page " << page;
        }
    }
}

TEST_F(FortyUnitBuilding, EveryPngShowsTheLongNameAndTitleWhole)
{
    const QString dir = shell_test::pictureFolder(QStringLiteral("documents"));
    for (const Document &d : documents()) {
        SCOPED_TRACE(d.name);
        const std::unique_ptr<ReportView> view = d.make();
        DrawnTexts drawn;
        const QByteArray png = capturePng(view.get());
        EXPECT_EQ(drawn.anyContains(kLongName), d.showsLongName);
        EXPECT_TRUE(drawn.anyContains(kLongTitle));
        EXPECT_FALSE(drawn.anyContains(QStringLiteral("…")));
        if (!dir.isEmpty()) {
            QFile out(QStringLiteral("%1/%2.png").arg(dir, QString::fromLatin1(d.name)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(png);
        }
    }
}

// A title too long for its line takes a second and a third, the row grows with
// it, and the title keeps its distance from the amount beside it. A carriage
// return inside it reads as a space.
TEST_F(FortyUnitBuilding, LongTitlesWrapAndTheirRowsGrow)
{
    const QString twice = kLongTitle + QStringLiteral(" و ") + kLongTitle;
    InvoiceImageView view(*store);
    view.setInvoice(*store->invoice(QStringLiteral("i23")));
    view.rebuild();
    const double shortHeight = view.reportHeight();
    Invoice titled = *store->invoice(QStringLiteral("i23"));
    titled.title = kLongTitle + QStringLiteral("\rو ") + kLongTitle;
    saveInvoice(*store, titled, itemsOfInvoice(*store, titled.id), false);
    view.setInvoice(titled);
    view.rebuild();
    EXPECT_GT(view.reportHeight(), shortHeight + 50) << "two more lines of the header's title";
    DrawnTexts drawn;
    captureImage(&view);
    EXPECT_TRUE(drawn.anyContains(twice));

    // On the all-units statement that title's line is taller than a short one's, and
    // its words stay clear of its amount.
    auto statement = unitsStatement(ReportRange::all, QStringLiteral("همه سوابق"));
    drawn.texts.clear();
    captureImage(statement.get());
    const auto line = [&](const QString &start) {
        return std::find_if(drawn.texts.cbegin(), drawn.texts.cend(),
                            [&](const DrawnText &t) { return t.text.startsWith(start); });
    };
    const auto tall = line(twice + QStringLiteral(" — "));
    const auto low = line(QStringLiteral("شارژ ماهانه 1 — "));
    ASSERT_NE(tall, drawn.texts.cend());
    ASSERT_NE(low, drawn.texts.cend());
    EXPECT_GT(tall->rect.height(), low->rect.height() * 1.5);
    const auto amount = std::find_if(drawn.texts.cbegin(), drawn.texts.cend(), [&](const DrawnText &t) {
        return t.text.endsWith(QStringLiteral(" تومان")) && qAbs(t.rect.top() - tall->rect.top()) < 1;
    });
    ASSERT_NE(amount, drawn.texts.cend());
    EXPECT_GE(tall->rect.left() - amount->rect.right(), 8);
}

} // namespace
