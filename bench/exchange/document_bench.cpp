// The interchange document on the large data set: export next to a bare loop
// that formats the same rows into the same bytes, and the merge (into an empty
// database, and again with everything unchanged) next to a bare prepared
// insert of the same rows in one transaction. The merge also reports its peak
// resident memory against the document's size.

#include "core/clock.h"
#include "core/database.h"
#include "core/dataset.h"
#include "core/event_loop.h"
#include "core/records.h"
#include "core/schema.h"
#include "core/store.h"
#include "exchange/interchange.h"
#if __has_include("exchange/merge_job.h")
#include "exchange/merge_job.h"
#endif
#include "exchange/sync_client.h"
#include "exchange/sync_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <charconv>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

// The rows of one table as plain values, read once from the database.
struct PlainTable {
    QByteArray name;
    QList<QByteArray> columns;
    std::vector<QVariantList> rows;
};

struct Source {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AppStore> store;
    QByteArray document;
    std::vector<PlainTable> tables; // the sixteen members of "data", in order
    qint64 rows = 0;
};

const char *const kTables[] = {"buildings",    "units",         "invoices",         "invoice_items",
                               "item_shares",  "unit_payments", "attachments",      "ledger",
                               "bank_cards",   "bill_ids",      "service_contacts", "categories",
                               "unit_history", "fund_entries",  "invoice_templates"};

template <class R> PlainTable plain(const QList<R> &records)
{
    PlainTable t;
    t.name = R::kTable;
    for (const QString &c : R::columns())
        t.columns.append(c.toLatin1());
    t.rows.reserve(size_t(records.size()));
    for (const R &r : records)
        t.rows.push_back(r.values());
    return t;
}

Source &source()
{
    static std::unique_ptr<Source> s;
    if (!s) {
        s = std::make_unique<Source>();
        s->db = std::make_unique<AppDatabase>(s->dir.path());
        generateDataset(*s->db, 1);
        s->store = std::make_unique<AppStore>(*s->db);
        s->store->loadAll();
        s->document = exportBackupDocument(*s->store);
        const AppStore &st = *s->store;
        s->tables = {plain(st.buildings()),    plain(st.units()),           plain(st.invoices()),
                     plain(st.invoiceItems()), plain(st.itemShares()),      plain(st.unitPayments()),
                     plain(st.attachments()),  plain(st.ledger()),          plain(st.bankCards()),
                     plain(st.billIds()),      plain(st.serviceContacts()), plain(st.categories()),
                     plain(st.unitHistory()),  plain(st.fundEntries()),     plain(st.invoiceTemplates())};
        PlainTable tombstones;
        tombstones.name = "tombstones";
        tombstones.columns = {"id", "entity", "deletedAt"};
        s->tables.push_back(tombstones);
        for (const PlainTable &t : s->tables)
            s->rows += qint64(t.rows.size());
    }
    return *s;
}

// ---- the bare formatting loop ----

// One character that JSON escapes (a quote, a backslash, a control character).
void appendEscape(std::string &out, unsigned c)
{
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    default: {
        char buf[7];
        snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
    }
    }
}

void appendEscaped(std::string &out, const QByteArray &utf8)
{
    out += '"';
    const char *p = utf8.constData();
    const char *e = p + utf8.size();
    const char *run = p;
    for (; p < e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, size_t(p - run));
        run = p + 1;
        appendEscape(out, c);
    }
    out.append(run, size_t(p - run));
    out += '"';
}

void appendValue(std::string &out, const QVariant &v)
{
    char buf[32];
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toLongLong());
        out.append(buf, size_t(r.ptr - buf));
        break;
    }
    case QMetaType::Double: {
        const QByteArray s = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        out.append(s.constData(), size_t(s.size()));
        if (!s.contains('.') && !s.contains('e'))
            out += ".0";
        break;
    }
    case QMetaType::QString: {
        // ASCII texts (ids, keys, JSON columns) straight in; others through toUtf8.
        const QString &text = *static_cast<const QString *>(v.constData());
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            out += '"';
            for (QChar c : text) {
                const char16_t u = c.unicode();
                if (u == '"' || u == '\\' || u < 0x20)
                    appendEscape(out, u);
                else
                    out += char(u);
            }
            out += '"';
        } else {
            appendEscaped(out, text.toUtf8());
        }
        break;
    }
    default:
        out += "null";
    }
}

QByteArray bareFormat(const Source &s, qint64 exportedAt)
{
    std::string out;
    out.reserve(size_t(s.document.size()) + 4096);
    out += "{\n  \"app\": \"Ravelto\",\n  \"formatVersion\": 3,\n  \"exportedAt\": ";
    out += std::to_string(exportedAt);
    out += ",\n  \"data\": {";
    bool firstTable = true;
    for (const PlainTable &t : s.tables) {
        out += firstTable ? "\n    \"" : ",\n    \"";
        firstTable = false;
        out.append(t.name.constData(), size_t(t.name.size()));
        out += "\": [";
        bool firstRow = true;
        for (const QVariantList &row : t.rows) {
            out += firstRow ? "\n      {" : ",\n      {";
            firstRow = false;
            for (qsizetype i = 0; i < row.size(); ++i) {
                out += i == 0 ? "\n        \"" : ",\n        \"";
                out.append(t.columns[i].constData(), size_t(t.columns[i].size()));
                out += "\": ";
                appendValue(out, row[i]);
            }
            out += "\n      }";
        }
        out += t.rows.empty() ? "]" : "\n    ]";
    }
    out += "\n  }\n}";
    return QByteArray(out.data(), qsizetype(out.size()));
}

void BM_ExportDocument(benchmark::State &state)
{
    Source &s = source();
    for (auto _ : state) {
        QByteArray doc = exportBackupDocument(*s.store);
        benchmark::DoNotOptimize(doc.data());
    }
    state.counters["rows"] = double(s.rows);
    state.counters["MB"] = double(s.document.size()) / (1 << 20);
}

void BM_ExportBareLoop(benchmark::State &state)
{
    Source &s = source();
    // The loop must write the very bytes of the export.
    setClockForTesting([] { return qint64(1700000000000); });
    const bool same = bareFormat(s, 1700000000000) == exportBackupDocument(*s.store);
    setClockForTesting({});
    if (!same)
        state.SkipWithError("the bare loop does not write the same bytes");
    for (auto _ : state) {
        QByteArray doc = bareFormat(s, 1700000000000);
        benchmark::DoNotOptimize(doc.data());
    }
    state.counters["rows"] = double(s.rows);
}

// ---- the bare insert ----

void bareInsert(AppDatabase &db, const Source &s)
{
    sqlite3 *h = db.handle();
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const PlainTable &t : s.tables) {
        if (t.rows.empty())
            continue;
        QByteArray sql = "INSERT INTO " + t.name + " (";
        QByteArray marks;
        for (qsizetype i = 0; i < t.columns.size(); ++i) {
            sql += (i ? "," : "") + t.columns[i];
            marks += i ? ",?" : "?";
        }
        sql += ") VALUES (" + marks + ")";
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        for (const QVariantList &row : t.rows) {
            for (qsizetype i = 0; i < row.size(); ++i) {
                const QVariant &v = row[i];
                switch (v.typeId()) {
                case QMetaType::LongLong:
                case QMetaType::Int:
                    sqlite3_bind_int64(st, int(i + 1), v.toLongLong());
                    break;
                case QMetaType::Double:
                    sqlite3_bind_double(st, int(i + 1), v.toDouble());
                    break;
                case QMetaType::QString: {
                    const QByteArray u = static_cast<const QString *>(v.constData())->toUtf8();
                    sqlite3_bind_text(st, int(i + 1), u.constData(), int(u.size()), SQLITE_TRANSIENT);
                    break;
                }
                default:
                    sqlite3_bind_null(st, int(i + 1));
                }
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_BareInsert(benchmark::State &state)
{
    Source &s = source();
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto db = std::make_unique<AppDatabase>(dir->path());
        state.ResumeTiming();
        bareInsert(*db, s);
        state.PauseTiming();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(s.rows);
}

// Peak resident set of the process (VmHWM) in bytes, and its reset.
qint64 peakRss()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
qint64 currentRss()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
void resetPeakRss()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void BM_MergeIntoEmpty(benchmark::State &state)
{
    Source &s = source();
    double peakGrowth = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto db = std::make_unique<AppDatabase>(dir->path());
        auto store = std::make_unique<AppStore>(*db);
        store->loadAll();
        const qint64 before = currentRss();
        resetPeakRss();
        state.ResumeTiming();
        const MergeResult r = mergeBackupDocument(*store, QByteArrayView(s.document));
        benchmark::DoNotOptimize(r.added);
        state.PauseTiming();
        if (r.skipped != 0)
            state.SkipWithError("the merge refused rows of the data set's own document");
        peak = std::max(peak, double(peakRss()));
        peakGrowth = std::max(peakGrowth, double(peakRss() - before));
        store.reset();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(s.rows);
    state.counters["docMB"] = double(s.document.size()) / (1 << 20);
    state.counters["peakMB"] = peak / (1 << 20);
    state.counters["peakGrowthMB"] = peakGrowth / (1 << 20);
    state.counters["growthPerDoc"] = peakGrowth / double(s.document.size());
}

#if __has_include("exchange/merge_job.h")
// The merge into an empty store as the window runs it: on a worker, from the
// start until the store has taken the loaded lists over.
void BM_MergeJobIntoEmpty(benchmark::State &state)
{
    Source &s = source();
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto db = std::make_unique<AppDatabase>(dir->path());
        auto store = std::make_unique<AppStore>(*db);
        store->loadAll();
        state.ResumeTiming();
        bool done = false;
        MergeJob *job = MergeJob::start(*store, s.document);
        QObject::connect(job, &MergeJob::finished, [&](const MergeResult &r) {
            if (r.skipped != 0)
                state.SkipWithError("the merge refused rows of the data set's own document");
            done = true;
        });
        QObject::connect(job, &MergeJob::failed, [&] {
            state.SkipWithError("the merge failed");
            done = true;
        });
        waitOnLoop(done, 600000);
        state.PauseTiming();
        store.reset();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(s.rows);
}

// The goal itself: the merge on its worker against the bare insert, the two
// taken in turn so that both meet the machine in the same state (on a shared
// machine one run of either can come out a fifth slower than the next); the
// ratio of their medians.
void BM_MergeJobOverBareInsert(benchmark::State &state)
{
    Source &s = source();
    std::vector<double> merges;
    std::vector<double> bare;
    QElapsedTimer clock;
    for (auto _ : state) {
        {
            QTemporaryDir dir;
            AppDatabase db(dir.path());
            clock.start();
            bareInsert(db, s);
            bare.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        QTemporaryDir dir;
        AppDatabase db(dir.path());
        AppStore store(db);
        store.loadAll();
        bool done = false;
        clock.start();
        MergeJob *job = MergeJob::start(store, s.document);
        QObject::connect(job, &MergeJob::finished, [&] { done = true; });
        QObject::connect(job, &MergeJob::failed, [&] {
            state.SkipWithError("the merge failed");
            done = true;
        });
        waitOnLoop(done, 600000);
        merges.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["merge_ms"] = median(merges);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(merges) / std::max(median(bare), 1e-9);
}
#endif

void BM_MergeUnchanged(benchmark::State &state)
{
    Source &s = source();
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    mergeBackupDocument(store, QByteArrayView(s.document));
    double peakGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 before = currentRss();
        resetPeakRss();
        state.ResumeTiming();
        const MergeResult r = mergeBackupDocument(store, QByteArrayView(s.document));
        benchmark::DoNotOptimize(r.unchanged);
        state.PauseTiming();
        peakGrowth = std::max(peakGrowth, double(peakRss() - before));
        if (r.added + r.updated + r.deleted != 0)
            state.SkipWithError("the second merge changed rows");
        state.ResumeTiming();
    }
    state.counters["rows"] = double(s.rows);
    state.counters["peakGrowthMB"] = peakGrowth / (1 << 20);
    state.counters["growthPerDoc"] = peakGrowth / double(s.document.size());
}

// The peak resident set of a process that does nothing but the merge: this
// binary started again with "--merge-peak <document> <folder>" (see main.cpp).
void BM_MergePeakMemory(benchmark::State &state)
{
    Source &s = source();
    QTemporaryDir dir;
    const QString docPath = dir.filePath("document.json");
    {
        QFile f(docPath);
        f.open(QIODevice::WriteOnly);
        f.write(s.document);
    }
    double peak = 0;
    double before = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--merge-peak", docPath, dir.filePath(QString::number(qint64(peak) + rand()))});
        child.waitForFinished(600000);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || figures.size() != 2) {
            state.SkipWithError("the merging process failed");
            break;
        }
        before = figures[0].toDouble();
        peak = figures[1].toDouble();
    }
    state.counters["docMB"] = double(s.document.size()) / (1 << 20);
    state.counters["rssBeforeMB"] = before / (1 << 20);
    state.counters["peakMB"] = peak / (1 << 20);
    state.counters["peakPerDoc"] = peak / double(s.document.size());
    state.counters["growthPerDoc"] = (peak - before) / double(s.document.size());
}

// Device sync of the large set over loopback, host and client in this process
// (one way: the data set has no photos), next to export + merge of the same
// document without any network.
void BM_DeviceSync(benchmark::State &state)
{
    Source &s = source();
    SyncHost host(*s.store);
    host.start(QHostAddress(QHostAddress::LocalHost), 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto db = std::make_unique<AppDatabase>(dir->path());
        auto store = std::make_unique<AppStore>(*db);
        store->loadAll();
        SyncClient client(*store);
        bool done = false;
        QObject::connect(&client, &SyncClient::finished, [&] { done = true; });
        QObject::connect(&client, &SyncClient::failed, [&](const QString &why) {
            state.SkipWithError(why.toStdString().c_str());
            done = true;
        });
        state.ResumeTiming();
        client.run("127.0.0.1", host.port(), host.code(), false);
        waitOnLoop(done, 600000, 10);
        state.PauseTiming();
        store.reset();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(s.rows);
}

void BM_ExportThenMerge(benchmark::State &state)
{
    Source &s = source();
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        auto db = std::make_unique<AppDatabase>(dir->path());
        auto store = std::make_unique<AppStore>(*db);
        store->loadAll();
        state.ResumeTiming();
        const QByteArray doc = exportBackupDocument(*s.store);
        benchmark::DoNotOptimize(mergeBackupDocument(*store, QByteArrayView(doc)).added);
        state.PauseTiming();
        store.reset();
        db.reset();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(s.rows);
}

} // namespace

// The merging process of BM_MergePeakMemory: reads the document, merges it
// into a new database in `folder` and prints the resident set before the
// merge (document read, store loaded) and the peak after it, in bytes.
int mergePeakProcess(const QString &documentPath, const QString &folder)
{
    QFile f(documentPath);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray doc = f.readAll();
    AppDatabase db(folder);
    AppStore store(db);
    store.loadAll();
    const qint64 before = currentRss();
    const MergeResult r = mergeBackupDocument(store, QByteArrayView(doc));
    if (r.added == 0)
        return 2;
    printf("%lld %lld\n", (long long)before, (long long)peakRss());
    return 0;
}

BENCHMARK(BM_ExportDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(5);
#if __has_include("exchange/merge_job.h")
BENCHMARK(BM_MergeJobIntoEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MergeJobOverBareInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
#endif
BENCHMARK(BM_MergeUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DeviceSync)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportThenMerge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
