// Bill barcodes: any scanned text, Persian and Arabic-Indic digits included.

#include "core/bill_barcode.h"
#include "core/format.h"
#include "fuzz_support.h"

using namespace ravelto;

// Reads the whole input as one scanned text, holds parseBillBarcode to the same verdict as
// looksLikeBillBarcode, then checks both ids and the amount of an accepted bill.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString scanned = fuzz::rest(in);
    const std::optional<BillBarcode> bill = parseBillBarcode(scanned);
    fuzz::check(bill.has_value() == looksLikeBillBarcode(scanned), "parse and looksLike disagree", scanned);
    if (!bill)
        return 0;
    for (const QString *part : {&bill->billId, &bill->payId}) {
        fuzz::check(!part->isEmpty() && part->size() <= 13, "a part of the wrong length", scanned);
        fuzz::check(digitsOnly(*part) == *part, "a part with a non-digit", scanned);
        // A lone "0" passes, since a part may not be empty; "012" aborts.
        fuzz::check(*part == u"0" || !part->startsWith(u'0'), "a part with a leading zero", scanned);
    }
    fuzz::check(bill->amount == billAmountFromPayId(bill->payId), "the amount is not the payment part's",
                scanned);
    // A bill may carry no amount; one that is there must be a positive multiple of 100: 1500
    // passes, 0 and 1550 abort.
    if (bill->amount)
        fuzz::check(*bill->amount > 0 && *bill->amount % 100 == 0, "an odd amount", scanned);
    return 0;
}
