// The record readers: every record type read from a column map of values of any
// kind (JSON columns as any text), then written and read again, which must give
// the same record.

#include "core/records.h"
#include "fuzz_support.h"

#include <QVariantMap>
#include <cmath>

using namespace ravelto;

namespace {

// Reads one record type, chosen by the input, from a map of arbitrary values and checks that it
// survives being written and read again. anyValue supplies the values, readBack does the round
// trip for a type, and the entry function picks the type. The record from the first read is the
// reference, not the map: odd values may be changed by that read, but not by the second.
QVariant anyValue(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
        // An invalid QVariant: the column is present but holds nothing, unlike a column readBack
        // leaves out.
        return {};
    case 1:
        return QVariant(in.ConsumeIntegral<qint64>());
    case 2:
        return QVariant(in.ConsumeFloatingPoint<double>());
    case 3:
        return QVariant(in.ConsumeBool());
    case 4: // a small number, as flags and enumerations are
        return QVariant(qint64(in.ConsumeIntegralInRange<int>(-2, 3)));
    default:
        return QVariant(fuzz::text(in, 512));
    }
}

template <class R> void readBack(FuzzedDataProvider &in)
{
    QVariantMap map;
    for (const QString &column : R::columns()) {
        // Leaving columns out at random makes fromMap meet missing columns as well as odd values.
        if (in.ConsumeBool())
            map.insert(column, anyValue(in));
    }
    const R record = R::fromMap(map);
    const QVariantMap written = record.toMap();
    fuzz::check(written.size() == R::columns().size(), "toMap left a column out", QLatin1String(R::kTable));
    const R again = R::fromMap(written);
    fuzz::check(again == record, "a record does not read back as it was written", QLatin1String(R::kTable));
    fuzz::check(record.values().size() == R::columns().size(), "values() and columns() differ",
                QLatin1String(R::kTable));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Each number stands for one type, with 14 taken by default. A new type needs both its own
    // case and a higher bound, or it is not drawn.
    switch (in.ConsumeIntegralInRange<int>(0, 14)) {
    case 0:
        readBack<Building>(in);
        break;
    case 1:
        readBack<Unit>(in);
        break;
    case 2:
        readBack<UnitHistoryEntry>(in);
        break;
    case 3:
        readBack<Invoice>(in);
        break;
    case 4:
        readBack<InvoiceItem>(in);
        break;
    case 5:
        readBack<ItemShare>(in);
        break;
    case 6:
        readBack<UnitPayment>(in);
        break;
    case 7:
        readBack<Attachment>(in);
        break;
    case 8:
        readBack<LedgerEntry>(in);
        break;
    case 9:
        readBack<FundEntry>(in);
        break;
    case 10:
        readBack<BillIdEntry>(in);
        break;
    case 11:
        readBack<ServiceContact>(in);
        break;
    case 12:
        readBack<BankCard>(in);
        break;
    case 13:
        readBack<CustomCategory>(in);
        break;
    default:
        readBack<InvoiceTemplate>(in);
        break;
    }
    return 0;
}
