// The documents a manager sends out, on a building of 40 units with two years of
// monthly invoices: the all-units statement over everything, the current year
// and the current month, one unit's statement, and a 40-unit invoice image, each
// as a PDF and as a PNG. Every PDF is read back the way a viewer reads it: its
// pages counted and numbered, no text under 9 pt, every page ending where a row
// ends, the QR code read from a 150-dpi render; the longest name and title
// appear whole in every picture.

#include "core/accounting.h"
#include "core/accounting_fixture.h"
#include "core/format.h"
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
