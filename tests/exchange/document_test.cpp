// The interchange document as exportBackupDocument writes it.

#include "core/json_writer.h"
#include "exchange_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// Compares what the export functions write with a complete expected document held here as text. A
// test fills the store through fx::writeSmallDataSet or a few direct saves, exports it, and
// compares the result with this text, with the empty form below or with a second export. The text
// and the data set in the fixture describe the same rows, so a change to one needs the same change
// in the other. The exported time comes from the fixture's clock, which stands still unless a test
// moves it, and that is what makes a byte-for-byte comparison possible.
const char *const kSmallDocument = R"({
  "app": "Ravelto",
  "formatVersion": 3,
  "exportedAt": 1700000000000,
  "data": {
    "buildings": [
      {
        "id": "b1",
        "name": "برج «یاس»",
        "address": "تهران",
        "note": "خط\n\"دو\"",
        "monthlyCharge": 500000,
        "createdAt": 100,
        "updatedAt": 101
      }
    ],
    "units": [
      {
        "id": "u1",
        "buildingId": "b1",
        "name": "علی",
        "phone": "0912",
        "cardNumber": "",
        "residents": 3,
        "unitNumber": "1",
        "floor": "2",
        "unitCount": 1,
        "isOwner": 1,
        "isManager": 0,
        "note": "",
        "area": 85.5,
        "monthlyCharge": 0,
        "ownerName": "",
        "ownerPhone": "",
        "createdAt": 200,
        "updatedAt": 201
      },
      {
        "id": "u2",
        "buildingId": "b1",
        "name": "علی",
        "phone": "0912",
        "cardNumber": "",
        "residents": 3,
        "unitNumber": "2",
        "floor": "2",
        "unitCount": 1,
        "isOwner": 0,
        "isManager": 0,
        "note": "",
        "area": 0.0,
        "monthlyCharge": 0,
        "ownerName": "",
        "ownerPhone": "",
        "createdAt": 210,
        "updatedAt": 211
      }
    ],
    "invoices": [
      {
        "id": "i1",
        "buildingId": "b1",
        "title": "آب",
        "date": 1000,
        "status": "settled",
        "active": 0,
        "sortOrder": 0,
        "note": "",
        "createdAt": 300,
        "updatedAt": 301
      }
    ],
    "invoice_items": [
      {
        "id": "it1",
        "invoiceId": "i1",
        "category": "water",
        "title": "قبض",
        "amount": 90000,
        "splitMethod": "perResidents",
        "payerUnitId": null,
        "description": "",
        "includedUnitIds": "[\"u1\",\"u2\"]",
        "unitSubsets": "{\"u1\":[\"1\"]}",
        "customWeights": "{\"u2\":2}",
        "responsible": "owner"
      }
    ],
    "item_shares": [
      {
        "id": "s1",
        "invoiceId": "i1",
        "itemId": "it1",
        "unitId": "u1",
        "amount": 60000
      }
    ],
    "unit_payments": [
      {
        "id": "p1",
        "invoiceId": "i1",
        "unitId": "u1",
        "paid": 1,
        "paidAt": 5000,
        "paidAmount": 60000,
        "history": "[{\"a\":60000,\"t\":5000}]",
        "creditSettled": 0,
        "updatedAt": 5001
      },
      {
        "id": "p2",
        "invoiceId": "i1",
        "unitId": "u2",
        "paid": 0,
        "paidAt": null,
        "paidAmount": 0,
        "history": "[]",
        "creditSettled": 0,
        "updatedAt": 0
      }
    ],
    "attachments": [
      {
        "id": "0a0a0a0a-0000-4000-8000-000000000001",
        "invoiceId": "i1",
        "path": "/x/a1.jpg",
        "note": "",
        "createdAt": 1,
        "updatedAt": 2
      }
    ],
    "ledger": [
      {
        "id": "l1",
        "buildingId": "b1",
        "unitId": "u1",
        "type": "credit",
        "amount": 7,
        "title": "t",
        "description": "",
        "date": 400,
        "invoiceId": null,
        "settled": 0,
        "createdAt": 401,
        "updatedAt": 402
      }
    ],
    "bank_cards": [
      {
        "id": "c1",
        "holderName": "h",
        "bankName": "ملت",
        "cardNumber": "6037",
        "isDefault": 1,
        "createdAt": 500,
        "updatedAt": 501
      }
    ],
    "bill_ids": [
      {
        "id": "bi1",
        "buildingId": "b1",
        "title": "برق",
        "category": "electricity",
        "billId": "123",
        "payId": "456",
        "note": "",
        "createdAt": 600,
        "updatedAt": 601
      }
    ],
    "service_contacts": [
      {
        "id": "sc1",
        "name": "حسن",
        "job": "لوله‌کش",
        "phone": "0935",
        "note": "",
        "createdAt": 700,
        "updatedAt": 701
      }
    ],
    "categories": [
      {
        "id": "cat1",
        "label": "باغ",
        "icon": "park",
        "color": 4293675161,
        "createdAt": 800,
        "updatedAt": 801
      }
    ],
    "unit_history": [
      {
        "id": "h1",
        "unitId": "u1",
        "name": "رضا",
        "phone": "",
        "isOwner": 0,
        "fromDate": 10,
        "toDate": 20,
        "note": "",
        "createdAt": 900,
        "updatedAt": 901
      }
    ],
    "fund_entries": [
      {
        "id": "f1",
        "buildingId": "b1",
        "type": "withdraw",
        "amount": 1000,
        "title": "t",
        "date": 30,
        "createdAt": 31,
        "updatedAt": 32
      }
    ],
    "invoice_templates": [
      {
        "id": "t1",
        "buildingId": "b1",
        "title": "ماهانه",
        "items": "[{\"id\":\"ti1\",\"invoiceId\":\"\",\"category\":\"charge\",\"title\":\"شارژ\",\"amount\":5,\"splitMethod\":\"perUnit\",\"payerUnitId\":null,\"description\":\"\",\"includedUnitIds\":\"[]\",\"unitSubsets\":\"{}\",\"customWeights\":\"{}\",\"responsible\":\"resident\"}]",
        "createdAt": 40,
        "updatedAt": 41
      }
    ],
    "tombstones": [
      {
        "id": "gone1",
        "entity": "units",
        "deletedAt": 77
      }
    ]
  }
})";

// The same sixteen tables in the same order as in kSmallDocument. A table without rows keeps its
// member and is written as [] on one line, not as brackets spread over two lines.
const char *const kEmptyDocument = R"({
  "app": "Ravelto",
  "formatVersion": 3,
  "exportedAt": 1700000000000,
  "data": {
    "buildings": [],
    "units": [],
    "invoices": [],
    "invoice_items": [],
    "item_shares": [],
    "unit_payments": [],
    "attachments": [],
    "ledger": [],
    "bank_cards": [],
    "bill_ids": [],
    "service_contacts": [],
    "categories": [],
    "unit_history": [],
    "fund_entries": [],
    "invoice_templates": [],
    "tombstones": []
  }
})";

} // namespace

// Member order, indentation and the form of each number count here, not just the parsed values. An
// area of 0 has to appear as 0.0 because the column is a real, while a monthlyCharge of 0 stays 0.
// Absent optional values appear as null, and the JSON columns appear as quoted strings with their
// inner quotes escaped.
TEST_F(ExchangeTest, DocumentBytesAreExact)
{
    fx::writeSmallDataSet(*store);
    // Taken after the data set is written, as the counter is zeroed after it too, so that whatever
    // moves either of them from here on is the export itself.
    const quint64 revision = store->revision();
    notifications = 0;
    const QByteArray doc = exportBackupDocument(*store);
    EXPECT_EQ(QString::fromUtf8(doc), QString::fromUtf8(kSmallDocument));
    // Exporting changes nothing.
    EXPECT_EQ(store->revision(), revision);
    EXPECT_EQ(notifications, 0);
}

// The cloud upload carries the document as a string member, written in one pass.
TEST_F(ExchangeTest, DocumentInsideAStringIsTheDocumentQuoted)
{
    fx::writeSmallDataSet(*store);
    // The second and third arguments are copied around the escaped document as they stand, so
    // together they must open and close the string and the object: {"data":" in front and "}
    // behind.
    const QByteArray body = exportBackupDocumentInString(*store, "{\"data\":\"", "\"}");
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    // Parsing undoes exactly one level of escaping, so the member must come back as the plain
    // document, including the JSON columns that were already escaped once inside it.
    EXPECT_EQ(doc.object().value("data").toString(), QString::fromUtf8(kSmallDocument));
    // With nothing before or after it, the result is the bare inside of the string. jsonQuote adds
    // the surrounding quotes, which mid(1) and chopped(1) take off again. This compares the
    // escapes themselves, which the parse above cannot do: two spellings of a line break parse
    // alike.
    EXPECT_EQ(QString::fromUtf8(exportBackupDocumentInString(*store, "", "")),
              jsonQuote(QString::fromUtf8(kSmallDocument)).mid(1).chopped(1));
}

// Written into a spare buffer's memory, the body is the same whatever the
// spare was: larger than the body, too small, cut at the front, or shared with
// another owner (who keeps what it holds).
TEST_F(ExchangeTest, DocumentInsideAStringIsTheSameInASpareBuffer)
{
    fx::writeSmallDataSet(*store);
    // The reference is made without a spare, by the same call and on the same store, so any
    // difference below comes from the buffer handed in.
    const QByteArray expected = exportBackupDocumentInString(*store, "{\"data\":\"", "\"}");
    // Outlives the calls below, so that case 3 hands over memory which still has an owner here.
    const QByteArray held(expected.size() * 2, 'h');
    auto spareOf = [&](int kind) {
        switch (kind) {
        case 0:
            return QByteArray(expected.size() * 3, 'x');
        case 1:
            return QByteArray(16, 'y');
        // Starts at twice the size and loses the first half, which leaves expected.size() bytes.
        // In Qt 6 the data of such an array can begin past the start of its allocation, so room
        // counted from the allocation's start would be counted wrongly.
        case 2: {
            QByteArray cut(expected.size() * 2, 'c');
            cut.remove(0, expected.size());
            return cut;
        }
        // Returning held copies only the reference: the result shares its bytes with held until
        // one of them detaches. Writing into it in place would change held as well.
        case 3:
            return held;
        default:
            return QByteArray();
        }
    };
    // Kinds 0 to 3 are the named cases; kind 4 falls to the default, a null array with no memory
    // of its own.
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(exportBackupDocumentInString(*store, "{\"data\":\"", "\"}", spareOf(kind)) == expected);
    }
    // Still the same 'h' bytes, so the shared spare of kind 3 was not written through.
    EXPECT_TRUE(held == QByteArray(expected.size() * 2, 'h'));
}

TEST_F(ExchangeTest, EmptyStoreGivesSixteenEmptyArrays)
{
    store->loadAll();
    EXPECT_EQ(QString::fromUtf8(exportBackupDocument(*store)), QString::fromUtf8(kEmptyDocument));
}

// A pending delete is a mark in the store while the row still exists. The document therefore has
// to carry the row and no tombstone while the mark stands, and the tombstone in place of the row
// once the delete has run.
TEST_F(ExchangeTest, PendingDeletesAreExportedUntilTheDeleteRuns)
{
    store->loadAll();
    store->saveBuilding(fx::building("b1"), true);
    store->saveFundEntry(fx::fund("f1", "b1"), true);
    store->markPendingDelete("f1");
    // Members that are missing, or a text that does not parse, give an empty list and no error. An
    // empty result proves something only beside a non-empty one from the same document, which is
    // why both lists are checked each time.
    const auto fundIds = [](const QByteArray &doc) {
        QStringList ids;
        const QJsonObject data = QJsonDocument::fromJson(doc).object().value("data").toObject();
        for (const auto &v : data.value("fund_entries").toArray())
            ids.append(v.toObject().value("id").toString());
        return ids;
    };
    const auto tombstoneIds = [](const QByteArray &doc) {
        QStringList ids;
        const QJsonObject data = QJsonDocument::fromJson(doc).object().value("data").toObject();
        for (const auto &v : data.value("tombstones").toArray())
            ids.append(v.toObject().value("id").toString());
        return ids;
    };
    QByteArray doc = exportBackupDocument(*store);
    EXPECT_EQ(fundIds(doc), QStringList{"f1"});
    EXPECT_TRUE(tombstoneIds(doc).isEmpty());

    // The delete comes before the mark is cleared. Clearing the mark first would leave the entry
    // as an ordinary, undeleted row in between.
    store->deleteFundEntry("f1");
    store->clearPendingDelete("f1");
    doc = exportBackupDocument(*store);
    EXPECT_TRUE(fundIds(doc).isEmpty());
    EXPECT_EQ(tombstoneIds(doc), QStringList{"f1"});
}

TEST_F(ExchangeTest, TwoExportsDifferOnlyInTheirTime)
{
    fx::writeSmallDataSet(*store);
    const QByteArray first = exportBackupDocument(*store);
    // The clock counts milliseconds: 1700000000000 + 5000 gives the 1700000005000 looked for
    // below.
    clock += 5000;
    QByteArray second = exportBackupDocument(*store);
    // Shows that the time is read anew for each export. Without this check, a document with a
    // fixed time would pass the comparison below, since the replacement would simply find nothing.
    EXPECT_NE(first, second);
    second.replace("\"exportedAt\": 1700000005000", "\"exportedAt\": 1700000000000");
    EXPECT_EQ(first, second);
}
