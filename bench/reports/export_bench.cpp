// The all-units statement of the large data set's first building (40 units,
// 60 invoices, everything since the start): gathering and laying out the
// picture, drawing it, encoding the PNG, writing the PDF over its pages, each
// whole export, and the preview's refresh after a store notification (figures
// gathered again, the visible part repainted). And the invoice image of one of
// its invoices (40 units) as a PDF.

#include "core/accounting.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/store.h"
#include "kit/fonts.h"
#include "platform/picture_files.h"
#include "reports/export_pipeline.h"
#include "reports/report_views.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

struct Loaded {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    DatasetSummary summary;
    Building building;
};

Loaded &data()
{
    static std::unique_ptr<Loaded> d;
    if (!d) {
        loadBundledFonts();
        d = std::make_unique<Loaded>();
        d->db = std::make_unique<AppDatabase>(d->dir.path());
        d->summary = generateDataset(*d->db, 1);
        d->store = std::make_unique<AppStore>(*d->db);
        d->store->loadAll();
        d->building = *d->store->buildingById(d->summary.buildingIds.front());
    }
    return *d;
}

// The statement of the building over everything, gathered and laid out.
struct Statement {
    Statement()
    {
        view.setBuilding(data().building);
        view.rebuild();
    }
    UnitsStatementView view{*data().store};
};

void BM_AllUnitsStatementView(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    for (auto _ : state) {
        view.rebuild();
        benchmark::DoNotOptimize(view.reportHeight());
    }
    state.counters["units"] = double(view.figures().cards.size());
    state.counters["height"] = view.reportHeight();
}
BENCHMARK(BM_AllUnitsStatementView)->Unit(benchmark::kMillisecond);

// The layout alone, the figures as they are: the picture measured at its width.
void BM_AllUnitsStatementLayout(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    for (auto _ : state)
        benchmark::DoNotOptimize(view.layOut(report::kWidth, 0).height);
}
BENCHMARK(BM_AllUnitsStatementLayout)->Unit(benchmark::kMillisecond);

// The picture drawn whole into one image at its capture ratio (2.5, or less for
// one too tall for the pixel budget): the drawing alone, with the image's memory.
void BM_AllUnitsStatementCapture(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    QSize pixels;
    for (auto _ : state)
        pixels = captureImage(&view).size();
    state.counters["ratio"] = capturePixelRatio(view.reportHeight());
    state.counters["width"] = pixels.width();
    state.counters["pixelHeight"] = pixels.height();
}
BENCHMARK(BM_AllUnitsStatementCapture)->Unit(benchmark::kMillisecond);

// The PNG encoder alone, over the whole drawn picture.
void BM_AllUnitsStatementEncode(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    const QImage image = captureImage(&view);
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = platform::encodePng(image).size();
    state.counters["pngBytes"] = double(bytes);
}
BENCHMARK(BM_AllUnitsStatementEncode)->Unit(benchmark::kMillisecond);

// The picture as the export makes it: drawn band by band, each band encoded as it is drawn.
void BM_AllUnitsStatementPng(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = capturePng(&view).size();
    state.counters["pngBytes"] = double(bytes);
}
BENCHMARK(BM_AllUnitsStatementPng)->Unit(benchmark::kMillisecond);

// The PDF of the laid-out picture: laid out again for the page, cut into pages, each drawn.
void BM_AllUnitsStatementPdf(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    ReportPdf pdf;
    for (auto _ : state)
        pdf = reportPdf(&view, QStringLiteral("صورت‌وضعیت"));
    state.counters["pdfBytes"] = double(pdf.bytes.size());
    state.counters["pages"] = pdf.pages;
    state.counters["smallestPt"] = pdf.smallestTextPoints;
}
BENCHMARK(BM_AllUnitsStatementPdf)->Unit(benchmark::kMillisecond);

// The same PDF with its glyphs left as Qt maps them: what the text layer costs.
void BM_AllUnitsStatementPdfWithoutTextLayer(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    ReportPdf pdf;
    for (auto _ : state)
        pdf = reportPdf(&view, QStringLiteral("صورت‌وضعیت"), false);
    state.counters["pdfBytes"] = double(pdf.bytes.size());
    state.counters["pages"] = pdf.pages;
}
BENCHMARK(BM_AllUnitsStatementPdfWithoutTextLayer)->Unit(benchmark::kMillisecond);

// The whole image export as the page runs it: gather, draw and encode.
void BM_AllUnitsStatementWholeExport(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    for (auto _ : state) {
        view.rebuild();
        benchmark::DoNotOptimize(capturePng(&view).size());
    }
}
BENCHMARK(BM_AllUnitsStatementWholeExport)->Unit(benchmark::kMillisecond);

// The whole PDF export: gather, draw and encode, put the picture on the page.
void BM_AllUnitsStatementWholePdfExport(benchmark::State &state)
{
    Statement statement;
    UnitsStatementView &view = statement.view;
    for (auto _ : state) {
        view.rebuild();
        benchmark::DoNotOptimize(reportPdf(&view, QStringLiteral("صورت‌وضعیت")).bytes.size());
    }
}
BENCHMARK(BM_AllUnitsStatementWholePdfExport)->Unit(benchmark::kMillisecond);

// The invoice image of the building's last invoice (every one of its 40 units
// takes part) as the PDF export makes it: gathered, laid out, written.
void BM_InvoiceImageWholePdfExport(benchmark::State &state)
{
    Loaded &d = data();
    InvoiceImageView view(*d.store);
    view.setInvoice(*d.store->invoiceIncludingPending(d.summary.invoiceIds.back()));
    view.rebuild();
    ReportPdf pdf;
    for (auto _ : state) {
        view.rebuild();
        pdf = reportPdf(&view, QStringLiteral("فاکتور"));
    }
    state.counters["rows"] = double(view.figures().rows.size());
    state.counters["pdfBytes"] = double(pdf.bytes.size());
    state.counters["pages"] = pdf.pages;
}
BENCHMARK(BM_InvoiceImageWholePdfExport)->Unit(benchmark::kMillisecond);

// A payment toggled (one store notification), the figures gathered again and
// the part of the preview a 760-high window shows repainted at preview scale.
void BM_AllUnitsPreviewRefresh(benchmark::State &state)
{
    Loaded &d = data();
    auto *owned = new UnitsStatementView(*d.store);
    ReportPreview preview(owned); // takes the view over
    UnitsStatementView &view = *owned;
    view.setBuilding(d.building);
    view.rebuild();
    preview.resize(680, preview.heightForWidth(680));
    QImage screen(680, 760, QImage::Format_ARGB32_Premultiplied);
    const QString invoiceId = d.summary.invoiceIds.back();
    const QString unitId = d.summary.unitIds.front();
    for (auto _ : state) {
        state.PauseTiming();
        toggleUnitPaid(*d.store, invoiceId, unitId);
        state.ResumeTiming();
        view.rebuild();
        preview.render(&screen, QPoint(), QRegion(0, 0, 680, 760));
    }
}
BENCHMARK(BM_AllUnitsPreviewRefresh)->Unit(benchmark::kMillisecond);

} // namespace
