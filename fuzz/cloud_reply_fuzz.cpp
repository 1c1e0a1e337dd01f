// A cloud reply's body as the client reads it: the reply object, the names of
// a 422's "errors" members in the order of the text, and the sentence shown.

#include "core/errors.h"
#include "exchange/cloud_api.h"
#include "exchange/cloud_service.h"
#include "fuzz_support.h"

#include <QJsonObject>
#include <QStringList>

using namespace ravelto;
using namespace ravelto::exchange;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList fields = replyErrorFields(body);
    QJsonObject reply;
    try {
        reply = decodeReply(body);
    } catch (const Error &) {
        return 0; // not UTF-8
    }
    const QJsonValue errors = reply.value(QStringLiteral("errors"));
    if (errors.isObject()) {
        // However the text is spaced, the walk names every member and no other.
        QStringList named = fields;
        named.removeDuplicates();
        named.sort();
        QStringList keys = errors.toObject().keys();
        keys.sort();
        fuzz::check(named == keys, "the errors' members read from the text are not the object's",
                    QString::fromUtf8(body.left(200)));
    }
    const QString sentence = apiErrorMessage(ApiException(422, QString(), reply, fields));
    fuzz::check(!sentence.isEmpty(), "a 422 reply without a sentence");
    return 0;
}
