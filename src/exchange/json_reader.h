#pragma once

// A validating JSON reader over UTF-8 bytes, for documents that arrive from
// elsewhere (backup files, device sync, the cloud). It builds no tree: the
// whole text is checked once (grammar, UTF-8 inside strings, a nesting limit),
// and then the caller walks arrays and reads objects member by member, with
// strings decoded only when asked for. Memory stays at the size of the text.
//
//   json::Span doc{bytes.constData(), bytes.constData() + bytes.size()};
//   if (!json::validate(doc)) …                     // not JSON
//   json::forEachMember(doc, [&](std::string_view key, json::Span value) { … });
//   json::forEachElement(array, [&](json::Span element) { … });
//
// Spans handed out point into the caller's bytes, which must outlive them.

#include <QtGlobal>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravelto::exchange::json {

enum class Kind : quint8 { Invalid, Null, False, True, Number, String, Array, Object };

struct Span {
    const char *begin = nullptr;
    const char *end = nullptr;
    qsizetype size() const { return end - begin; }
    std::string_view view() const { return {begin, size_t(end - begin)}; }
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(Span bytes);

// Deepest nesting of arrays and objects accepted.
inline constexpr int kMaxDepth = 128;

// Whether the bytes hold exactly one JSON value (white space around it
// allowed), every string valid UTF-8, nesting at most kMaxDepth.
bool validate(Span text);

// Walking while validating, for a reader that wants one pass over the text.
// Each function takes the position of a value (no white space before it) and
// gives the position right after it, or nullptr when the text is not JSON there.
const char *skipWhiteSpace(const char *p, const char *end);
// Checks and steps over one value of any kind.
const char *skipValue(const char *p, const char *end);
// An object: `visit` gets each key (decoded) and the position of its value, and
// gives back the position after that value (nullptr: not JSON).
const char *walkObject(const char *p, const char *end,
                       const std::function<const char *(std::string_view key, const char *value)> &visit);
// An array: `visit` gets the position of each element and gives back the position after it.
const char *walkArray(const char *p, const char *end,
                      const std::function<const char *(const char *element)> &visit);

// A string at p (its opening quote), checked and decoded into UTF-8 bytes in one
// pass: for a large string, such as a whole document carried inside a reply.
// The bytes are written at `out`, which is moved past them; since decoding never
// lengthens a string, `out` may point into the text itself, at p + 1 or before,
// to decode in place. Gives the position after the closing quote, or nullptr
// when the text is not a JSON string there (what was written is then garbage).
const char *decodeString(const char *p, const char *end, char *&out);

// The same for a string whose bytes arrive piece by piece: decodes from p
// (just past the opening quote, or where the last call stopped) up to the
// closing quote or up to the end of the bytes so far, and moves p and out past
// what it took. `more`: p stands where the next call goes on; unless `last`,
// an escape or character that the bytes so far may not hold whole is left for
// that call. `done`: p is past the closing quote. `invalid`: not a JSON string.
enum class StringPart : quint8 { more, done, invalid };
StringPart decodeStringPart(const char *&p, const char *end, char *&out, bool last);

// The kind of the value that starts the span (white space skipped).
Kind kindOf(Span value);

// For a validated object: every member in document order, the key decoded.
// A callback returning false stops the walk.
void forEachMember(Span object, const std::function<bool(std::string_view key, Span value)> &visit);
// For a validated array: every element in order.
void forEachElement(Span array, const std::function<bool(Span element)> &visit);

// One member value of a row, read from a validated document.
struct Value {
    Kind kind = Kind::Invalid;
    // Number: whether the token stands for an integer that fits 64 bits, exactly
    // ("12", "-5", "1e3", "5.0"; not "99.99", nor "-9223372036854775809",
    // whose nearest double is the minimum); else only `real` holds it.
    bool isInteger = false;
    qint64 integer = 0;
    double real = 0.0;
    // String: the decoded UTF-8 text (into the document, or into the reader's scratch).
    std::string_view text;
};

// Reads the members of one flat object (a table row). Strings with escapes
// are decoded into scratch space owned by the reader; the views stay valid
// until the next read().
class RowReader {
public:
    struct Member {
        std::string_view key;
        Value value;
    };

    // False when the span is not an object; nested arrays and objects are
    // reported with their kind and no value.
    bool read(Span object);
    const Member *begin() const { return m_members.data(); }
    const Member *end() const { return m_members.data() + m_count; }
    qsizetype size() const { return m_count; }

private:
    std::string m_scratch;
    std::vector<Member> m_members;
    qsizetype m_count = 0;
};

// For a validated object: the text of its first member named `key` when that
// member is a string; none otherwise. Other values are skipped, not decoded.
// A string with escapes is decoded into `scratch` (replaced).
std::optional<std::string_view> findStringMember(Span object, std::string_view key, std::string &scratch);

// Reads one scalar value from a validated span. A string with escapes is
// decoded into `scratch` (appended).
Value readValue(Span value, std::string &scratch);

} // namespace ravelto::exchange::json
