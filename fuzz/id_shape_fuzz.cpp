// Id shapes: hasOwnIdShape against a plain reading of the shape — an optional
// prefix of [a-z0-9_] ending in "_", then a lower-case UUID — over the whole text.

#include "core/store.h"
#include "fuzz_support.h"

using namespace ravelto;

namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isUuid(QStringView s)
{
    if (s.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != u'-' : !isHex(s[i]))
            return false;
    }
    return true;
}

bool shapeByHand(QStringView id)
{
    if (id.size() < 36 || !isUuid(id.last(36)))
        return false;
    const QStringView prefix = id.first(id.size() - 36);
    if (prefix.isEmpty())
        return true;
    if (!prefix.endsWith(u'_'))
        return false;
    for (QChar c : prefix) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString id = fuzz::text(in, 128);
    const bool shaped = hasOwnIdShape(id);
    fuzz::check(shaped == shapeByHand(id), "hasOwnIdShape disagrees with the shape", id);
    if (shaped) {
        // What a file name is built from holds no separator, dot or line break.
        for (QChar c : id)
            fuzz::check(c != u'/' && c != u'\\' && c != u'.' && c != u'\n' && c != u'\0',
                        "an id of our shape holds a path character", id);
    }
    return 0;
}
