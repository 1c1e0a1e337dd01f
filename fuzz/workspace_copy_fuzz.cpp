// A workspace's copy as the service's reply brings it: read piece by piece as it
// arrives, cut anywhere, it must come to what reading the whole reply at once
// comes to (the same version and document, or the same failure).

#include "exchange/workspace_sync.h"
#include "fuzz_support.h"

#include <vector>

using namespace ravelto;
using namespace ravelto::exchange;

namespace {

QString outcomeOf(QByteArray reply, WorkspaceCopySink *sink)
{
    try {
        const WorkspaceCopy copy = readWorkspaceCopy(std::move(reply), sink);
        return QString::number(copy.version) + QLatin1Char(' ') +
               QString::fromLatin1(copy.document().toByteArray().toHex());
    } catch (const Error &e) {
        return QStringLiteral("failed: ") + e.message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // The sizes of the pieces, used in turn.
    std::vector<qsizetype> pieces(in.ConsumeIntegralInRange<size_t>(1, 8));
    for (qsizetype &piece : pieces)
        piece = in.ConsumeIntegralInRange<qsizetype>(1, 40);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const QByteArray reply(bytes.data(), qsizetype(bytes.size()));

    WorkspaceCopySink sink;
    sink.begin(reply.size());
    size_t turn = 0;
    for (qsizetype at = 0; at < reply.size();) {
        const qsizetype n = std::min(pieces[turn++ % pieces.size()], reply.size() - at);
        sink.take(QByteArrayView(reply).sliced(at, n));
        at += n;
    }
    const QString whole = outcomeOf(reply, nullptr);
    const QString streamed = outcomeOf(sink.finish(), &sink);
    fuzz::check(streamed == whole, "the copy read as it came differs from the whole reply",
                streamed + QStringLiteral(" | ") + whole);
    return 0;
}
