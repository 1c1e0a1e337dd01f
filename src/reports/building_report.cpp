/*
 * Builds a building's report as a table of typed cells, turns it into CSV text and hands that over
 * as a file to share. The table has three sections in one list of rows: invoices by unit, spending
 * by month and category, and unit balances; the figures of the second are gathered while the first
 * is written. Number form, quoting and formula protection are left to the CSV step, so the table
 * itself holds plain values. The export at the end ties this to a file name of limited length and
 * shows exceptions as a message.
 */
#include "reports/building_report.h"

#include "core/accounting.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/money.h"
#include "core/store.h"
#include "kit/category_style.h"
#include "kit/dialogs.h"
#include "reports/share_file.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace ravelto::ui {
namespace {

// Tells by the first character whether a spreadsheet could take the text for a formula. Only text
// cells are tested, so a negative amount stays a number, while a phone number written with a
// leading + is treated like a formula.
bool beginsWithFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Gives the shortest digits that read back as the same double, with a decimal point even for whole
// values: 80 becomes 80.0 and 72.5 stays as it is. Infinity and NaN get no suffix.
QString decimalText(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

// Text without a comma, quote or line break goes out bare. Otherwise it is wrapped in quotes and
// inner quotes are doubled, so a"b becomes "a""b".
QString quotedIfNeeded(QString text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Both ends belong to the period, and a missing one leaves that side open.
bool inPeriod(qint64 date, std::optional<qint64> from, std::optional<qint64> to)
{
    return (!from || date >= *from) && (!to || date <= *to);
}

} // namespace

QString csvField(const CsvValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        return QString();
    if (const auto *whole = std::get_if<qint64>(&value))
        return QString::number(*whole);
    if (const auto *decimal = std::get_if<double>(&value))
        return decimalText(*decimal);
    const QString &s = std::get<QString>(value);
    // The apostrophe is added before quoting and so lands inside the quotes: =A,B becomes "'=A,B".
    return quotedIfNeeded(beginsWithFormula(s) ? QLatin1Char('\'') + s : s);
}

QString toCsv(const QList<CsvRow> &rows)
{
    // The byte order mark lets spreadsheet programs recognise the file as UTF-8, without which the
    // Persian text could be read in a local code page. An empty row adds just a line feed, which
    // makes the blank lines between sections.
    QString out(QChar(0xFEFF));
    for (const CsvRow &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            out += csvField(row[i]);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// A share of 500 appears as the number 500 while nothing is paid, as "500 پ" when paid and as "500
// ن 200" when 200 of it has come in; a share below 1 leaves the cell empty. A settled invoice
// counts as paid for each unit with a share, whatever the unit's own payments say, so this is
// tested before partial payment.
CsvValue reportCell(const AppStore &store, const Invoice &invoice, const Unit &unit)
{
    const qint64 share = unitShare(store, invoice.id, unit.id);
    if (share < 1)
        return {};
    if (invoice.status == InvoiceStatus::settled || isUnitPaid(store, invoice.id, unit.id))
        return QString::number(share) + QStringLiteral(" پ");
    if (isPartiallyPaid(store, invoice.id, unit.id))
        return QString::number(share) + QStringLiteral(" ن ") +
               QString::number(unitPaidAmount(store, invoice.id, unit.id));
    return share;
}

QList<CsvRow> buildingReportTable(const AppStore &store, const Building &building, std::optional<qint64> from,
                                  std::optional<qint64> to)
{
    const QList<Unit> units = unitsOfBuilding(store, building.id);
    QList<Invoice> invoices;
    for (const Invoice &invoice : store.invoicesOfBuilding(building.id)) {
        if (invoice.active && inPeriod(invoice.date, from, to))
            invoices.append(invoice);
    }
    // The sort is stable, so invoices of the same date keep the store's order, and with it the
    // order in which categories are first met.
    std::stable_sort(invoices.begin(), invoices.end(),
                     [](const Invoice &a, const Invoice &b) { return a.date < b.date; });

    QList<CsvRow> rows;
    rows.append({QStringLiteral("گزارش ساختمان"), building.name});
    rows.append({QStringLiteral("تاریخ خروجی"), formatJalaliDate(nowMillis())});
    rows.append(CsvRow());
    rows.append({QStringLiteral(
        "فاکتورها × واحدها (سهم هر واحد — پ = پرداخت‌شده، ن = "
        "ناقص)")});
    CsvRow header{QStringLiteral("تاریخ"), QStringLiteral("عنوان فاکتور"), QStringLiteral("جمع فاکتور")};
    for (const Unit &unit : units)
        header.append(unitLabel(unit));
    rows.append(header);

    // Spending per (month, category): categories in the order first met, months ascending.
    QStringList categories;
    QHash<QString, qsizetype> categoryIndex;
    std::map<int, std::vector<qint64>> months;
    for (const Invoice &invoice : invoices) {
        CsvRow row{formatJalaliDate(invoice.date), invoice.title, invoiceTotal(store, invoice.id)};
        for (const Unit &unit : units)
            row.append(reportCell(store, invoice, unit));
        rows.append(row);

        // The lookup creates the month even when the invoice has no items, so such a month still
        // gets its row, filled with zeros.
        std::vector<qint64> &month = months[jalaliMonthKey(invoice.date)];
        for (const InvoiceItem *item : store.itemsByInvoice(invoice.id)) {
            auto it = categoryIndex.constFind(item->category);
            if (it == categoryIndex.cend()) {
                // The list's size is read before the key is appended, so the stored index is the
                // key's position in it.
                it = categoryIndex.insert(item->category, categories.size());
                categories.append(item->category);
            }
            // A month's vector reaches only as far as the highest category index met in it. If the
            // third category turns up first in a new month, index 2 makes the size 3 and the two
            // before it hold 0.
            if (month.size() <= size_t(*it))
                month.resize(size_t(*it) + 1, 0);
            month[size_t(*it)] = saturatingAdd(month[size_t(*it)], item->amount);
        }
    }

    rows.append(CsvRow());
    rows.append({QStringLiteral("هزینه هر دسته در هر ماه")});
    CsvRow categoryHeader{QStringLiteral("ماه")};
    for (const QString &key : categories)
        categoryHeader.append(categoryByKey(key).label);
    categoryHeader.append(QStringLiteral("جمع ماه"));
    rows.append(categoryHeader);
    std::vector<qint64> categoryTotals(size_t(categories.size()), 0);
    qint64 grandTotal = 0;
    for (const auto &[key, amounts] : months) {
        CsvRow row{jalaliMonthKeyLabel(key)};
        qint64 monthTotal = 0;
        for (size_t c = 0; c < categoryTotals.size(); ++c) {
            // Categories first met in a later invoice may lie beyond this month's vector; they
            // count as 0, so that each row has as many cells as the header.
            const qint64 amount = c < amounts.size() ? amounts[c] : 0;
            row.append(amount);
            monthTotal = saturatingAdd(monthTotal, amount);
            categoryTotals[c] = saturatingAdd(categoryTotals[c], amount);
        }
        row.append(monthTotal);
        grandTotal = saturatingAdd(grandTotal, monthTotal);
        rows.append(row);
    }
    CsvRow totalRow{QStringLiteral("جمع")};
    for (const qint64 total : categoryTotals)
        totalRow.append(total);
    totalRow.append(grandTotal);
    rows.append(totalRow);

    rows.append(CsvRow());
    rows.append({QStringLiteral("تراز واحدها (منفی = بدهکار)")});
    rows.append({QStringLiteral("واحد"), QStringLiteral("نام"), QStringLiteral("موبایل"),
                 QStringLiteral("نوع"), QStringLiteral("تعداد نفرات"), QStringLiteral("متراژ"),
                 QStringLiteral("تراز")});
    // The balance is asked for without from and to, so unlike the sections above it is not limited
    // to the chosen period. An area of zero or less leaves its cell empty.
    for (const Unit &unit : units) {
        rows.append({unit.unitNumber, unit.name, unit.phone,
                     unit.isOwner ? QStringLiteral("مالک") : QStringLiteral("مستاجر"), unit.residents,
                     unit.area > 0 ? CsvValue(unit.area) : CsvValue(), unitBalance(store, unit.id)});
    }
    return rows;
}

QString buildingReportRows(const AppStore &store, const Building &building, std::optional<qint64> from,
                           std::optional<qint64> to)
{
    return toCsv(buildingReportTable(store, building, from, to));
}

// Turns whitespace and characters that common file systems refuse into dashes, a run of them into
// a single one, then shortens the result to maxBytes of UTF-8. "A / B" becomes "A-B", because the
// space, the slash and the second space share one dash.
QString safeFileName(const QString &text, qsizetype maxBytes)
{
    static const QString unsafe = QStringLiteral("\\/:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool dash = c == QLatin1Char('-') || c.isSpace() || unsafe.contains(c);
        if (dash) {
            if (!out.endsWith(QLatin1Char('-')))
                out += QLatin1Char('-');
        } else {
            out += c;
        }
    }
    if (out.toUtf8().size() <= maxBytes)
        return out;
    // Cut where a character ends (a letter with its marks and joiners), never inside one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, out);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    qsizetype start = 0;
    // Lengths are summed in UTF-8 bytes while the cut is kept as a QString position. Three Persian
    // letters of two bytes each with maxBytes 5 keep two: the sums run 2, 4, 6 and the third
    // breaks off. With no room at all the result is empty. toNextBoundary() answers -1 past the
    // end, which stops the loop.
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        bytes += QStringView(out).mid(start, end - start).toUtf8().size();
        if (bytes > maxBytes)
            break;
        kept = end;
        start = end;
    }
    return out.left(kept);
}

QString buildingReportFileName(const Building &building, qint64 millis)
{
    const QString prefix = QStringLiteral("report-");
    const QString dated = datedFileName(QStringLiteral("-"), millis, QStringLiteral("csv"));
    // The prefix and the dated ending are measured first, so that only the building's name is
    // shortened and the extension survives.
    const qsizetype room = kMaxFileNameBytes - prefix.toUtf8().size() - dated.toUtf8().size();
    return prefix + safeFileName(building.name, room) + dated;
}

void exportBuildingReportCsv(QWidget *context, const AppStore &store, const Building &building,
                             std::optional<qint64> from, std::optional<qint64> to)
{
    // The view may be destroyed while the file is being shared, which turns the QPointer null.
    // hadView tells that case from a call made without a view: the message is shown for the
    // latter, but not once a given view is gone.
    const bool hadView = context;
    const QPointer<QWidget> view(context);
    try {
        const QByteArray bytes = buildingReportRows(store, building, from, to).toUtf8();
        shareFile(context, bytes, buildingReportFileName(building, nowMillis()), QStringLiteral("text/csv"),
                  QStringLiteral("گزارش ") + building.name);
    } catch (const std::exception &e) {
        if (!hadView || view)
            showSnack(QStringLiteral("خطا در خروجی CSV: ") + errorText(e), kDangerColor);
    }
}

} // namespace ravelto::ui
