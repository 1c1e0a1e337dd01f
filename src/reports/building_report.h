#pragma once

// The building report as a CSV file a spreadsheet opens: each unit's share on
// every invoice of a period (paid marked "پ", partly paid "ن" with what was
// paid), the spending per expense category and Jalali month, and every unit's
// balance. UTF-8 with a byte-order mark.
//
// Cells are written safely for spreadsheets: a text cell beginning with "=",
// "+", "-", "@", a tab or a carriage return gets a leading apostrophe, so no
// stored title or name is read as a formula; numbers stay numbers.

#include "core/export_folder.h"
#include "core/records.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

class QWidget;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// One field: none, a whole number, a decimal number or a text.
using CsvValue = std::variant<std::monostate, qint64, double, QString>;
using CsvRow = QList<CsvValue>;

// One field's text: none empty; a whole number in ASCII digits; a decimal in
// its shortest form that reads back the same, always with a fraction (85.0);
// a text as it stands, behind an apostrophe when it begins with a formula
// character. Quoted (inner quotes doubled) when it holds ",", a double quote, a
// line feed or a carriage return.
QString csvField(const CsvValue &value);
// U+FEFF, then every row's fields joined by "," and ended by a line feed.
QString toCsv(const QList<CsvRow> &rows);

// The unit's cell on the invoice: none when its share is below 1; the share and
// " پ" when the invoice is settled or the unit is marked paid; the share, " ن "
// and the paid amount when partly paid; else the share as a number.
CsvValue reportCell(const AppStore &store, const Invoice &invoice, const Unit &unit);

// The report's rows for the building's active invoices dated from … to (both
// inclusive, none for no bound), oldest first. Balances cover every invoice.
QList<CsvRow> buildingReportTable(const AppStore &store, const Building &building,
                                  std::optional<qint64> from = std::nullopt,
                                  std::optional<qint64> to = std::nullopt);
// toCsv of buildingReportTable.
QString buildingReportRows(const AppStore &store, const Building &building,
                           std::optional<qint64> from = std::nullopt,
                           std::optional<qint64> to = std::nullopt);

// Every run of \ / : * ? " < > | and white space becomes one "-", then runs of
// "-" collapse to one. Not trimmed. Cut, where a character ends, to at most
// maxBytes of UTF-8.
QString safeFileName(const QString &text, qsizetype maxBytes = kMaxFileNameBytes);
// "report-" + safeFileName(name) + "-" + the Jalali date of the instant + ".csv",
// the name cut so the whole stays within kMaxFileNameBytes.
QString buildingReportFileName(const Building &building, qint64 millis);

// Writes the report into a private export folder and opens the share sheet with
// it ("text/csv", "گزارش " + the building's name). A failure shows
// "خطا در خروجی CSV: " and the error in red while the calling view exists.
void exportBuildingReportCsv(QWidget *context, const AppStore &store, const Building &building,
                             std::optional<qint64> from = std::nullopt,
                             std::optional<qint64> to = std::nullopt);

} // namespace ravelto::ui
