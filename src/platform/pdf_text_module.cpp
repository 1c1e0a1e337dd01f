// The PDF text module (libravelto_pdftext.so): qpdf's library, loaded the first
// time a document is written, gives a PDF that Qt wrote the text of its glyphs.
//
// Qt writes every glyph as its own text-showing operator ("<cid> Tj"), in the
// order it was drawn, with one font object per face. The log (pdf_text_log.h)
// has the same glyphs in the same order with what each stands for, so the two
// are walked side by side, page by page; nothing is guessed. Then:
// - each font's ToUnicode map is written anew: a glyph maps to the characters it
//   stood for most often (a joined form to its letter, a ligature to its letters),
//   which readers that take only that map (MuPDF, pdf.js) read;
// - a glyph (or a cluster of glyphs) whose characters that map does not give
//   exactly is wrapped in a marked-content span with its ActualText: a glyph
//   shared by two letters, the zero-width non-joiner (drawn with the space's
//   glyph), several characters in one glyph of a right-to-left run.
//
// Readers lay a span's characters over its glyphs from left to right and then
// turn the right-to-left runs of a line around (poppler's pdftotext, which is
// what viewers on this desktop use), so the characters of a right-to-left span
// of more than one are written in the order they stand on the page, right to
// left: read back, they come out in reading order.
//
// The document is ours (the application wrote it a moment ago) and only ours is
// parsed. Anything unexpected (operators Qt does not write, counts that do not
// match, a glyph that would map two ways) leaves the document as it was.

#include "platform/pdf_text_module.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <zlib.h>

namespace ravelto::platform {
namespace {

using Tok = QPDFTokenizer;

// One text-showing operator of a page: the font object and the glyph's code.
struct Shown {
    QPDFObjGen font;
    unsigned cid = 0;
};

struct Refused {}; // the document is not as Qt writes it: left alone

// The fonts a page names, by resource name.
std::map<std::string, QPDFObjGen> pageFonts(QPDFPageObjectHelper &page)
{
    std::map<std::string, QPDFObjGen> fonts;
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!resources.isDictionary())
        return fonts;
    QPDFObjectHandle dict = resources.getKey("/Font");
    if (!dict.isDictionary())
        return fonts;
    for (const auto &[name, font] : dict.getDictAsMap()) {
        if (font.isIndirect())
            fonts.emplace(name, font.getObjGen());
    }
    return fonts;
}

// What a page's content stream shows, in order: each text-showing operator with
// its font, its glyph's code and where its operand begins and the operator ends.
// The content is one Qt wrote: operators with their operands, names, numbers,
// hex strings for the glyphs, no inline image. Anything else (another
// text-showing operator, a string that is not a two-byte hex code, an inline
// image, text outside a text object) is refused.
struct PageText {
    std::vector<Shown> shown;
    std::vector<size_t> operandStart;
    std::vector<size_t> operatorEnd;
    std::vector<int> textObject; // which BT … ET each is in
};

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

PageText scanPage(const std::string &content, const std::map<std::string, QPDFObjGen> &fonts)
{
    PageText out;
    const size_t n = content.size();
    std::optional<QPDFObjGen> font;
    std::string lastName;
    // The last hex string, while it is the operand just before the next operator.
    std::optional<unsigned> code;
    size_t codeStart = 0;
    int textObjects = 0;
    bool inText = false;
    size_t i = 0;
    while (i < n) {
        const char c = content[i];
        if (isWhite(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && content[i] != '\n' && content[i] != '\r')
                ++i;
        } else if (c == '/') {
            const size_t start = i++;
            while (i < n && !isWhite(content[i]) && !isDelimiter(content[i]))
                ++i;
            lastName.assign(content, start, i - start);
            code.reset();
        } else if (c == '<' && i + 1 < n && content[i + 1] == '<') {
            i += 2; // a dictionary operand
            code.reset();
        } else if (c == '>' && i + 1 < n && content[i + 1] == '>') {
            i += 2;
        } else if (c == '<') {
            const size_t start = i++;
            unsigned value = 0;
            int digits = 0;
            while (i < n && content[i] != '>') {
                if (!isWhite(content[i])) {
                    const int h = hexValue(content[i]);
                    if (h < 0)
                        throw Refused();
                    value = value << 4 | unsigned(h);
                    ++digits;
                }
                ++i;
            }
            if (i == n || digits != 4)
                throw Refused();
            ++i;
            code = value;
            codeStart = start;
        } else if (c == '(' || c == ')' || c == '{' || c == '}' || c == '>') {
            throw Refused(); // Qt writes no literal string nor function here
        } else if (c == '[' || c == ']') {
            ++i;
            code.reset();
        } else {
            const size_t start = i;
            while (i < n && !isWhite(content[i]) && !isDelimiter(content[i]))
                ++i;
            const std::string_view word(content.data() + start, i - start);
            if (word == "Tj") {
                if (!code || !font || !inText)
                    throw Refused();
                out.shown.push_back({*font, *code});
                out.operandStart.push_back(codeStart);
                out.operatorEnd.push_back(i);
                out.textObject.push_back(textObjects);
            } else if (word == "Tf") {
                const auto it = fonts.find(lastName);
                if (it == fonts.end())
                    throw Refused();
                font = it->second;
            } else if (word == "BT") {
                inText = true;
                ++textObjects;
            } else if (word == "ET") {
                inText = false;
            } else if (word == "TJ" || word == "'" || word == "\"" || word == "BI" || word == "ID") {
                throw Refused();
            }
            code.reset();
        }
    }
    return out;
}

std::string hex16(unsigned value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", value & 0xffff);
    return buf;
}

std::string utf16Hex(QStringView text)
{
    std::string out;
    out.reserve(size_t(text.size()) * 4);
    for (const QChar c : text)
        out += hex16(c.unicode());
    return out;
}

// The characters in the order they stand on the page when the run goes right
// to left (by code point, so a pair of surrogates stays a pair).
QString visualOrder(QStringView text, bool rightToLeft)
{
    if (!rightToLeft)
        return text.toString();
    const QList<uint> points = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = points.size() - 1; i >= 0; --i)
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&points[i]), 1);
    return out;
}

qsizetype codePoints(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()))
            ++n;
    }
    return n;
}

std::string toUnicodeMap(const std::map<unsigned, QString> &codes)
{
    std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = codes.begin();
    while (it != codes.end()) {
        std::string block;
        int n = 0;
        for (; it != codes.end() && n < 100; ++it, ++n)
            block += "<" + hex16(it->first) + "> <" + utf16Hex(it->second) + ">\n";
        out += std::to_string(n) + " beginbfchar\n" + block + "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

struct CodeKey {
    QPDFObjGen font;
    unsigned cid = 0;
    bool operator<(const CodeKey &o) const { return font < o.font || (font == o.font && cid < o.cid); }
};

// Runs work(0) … work(count - 1) on a few threads (the pages are independent)
// and returns when all are done; a failure in any is thrown here.
template <class Work> void onPages(size_t count, const Work &work)
{
    const size_t threads = std::min<size_t>({count, 4, std::max(1u, std::thread::hardware_concurrency())});
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto run = [&] {
        for (size_t i = next++; i < count && !failed; i = next++) {
            try {
                work(i);
            } catch (...) {
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread &t : pool)
        t.join();
    if (failed)
        throw Refused();
}

std::string deflated(const std::string &in)
{
    uLongf size = compressBound(uLong(in.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(in.data()),
                  uLong(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Refused();
    out.resize(size);
    return out;
}

std::string inflated(const std::string &in)
{
    z_stream zip{};
    if (inflateInit(&zip) != Z_OK)
        throw Refused();
    std::string out;
    char chunk[1 << 16];
    zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zip.avail_in = uInt(in.size());
    int status = Z_OK;
    while (status == Z_OK) {
        zip.next_out = reinterpret_cast<Bytef *>(chunk);
        zip.avail_out = sizeof chunk;
        status = inflate(&zip, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - zip.avail_out);
    }
    inflateEnd(&zip);
    if (status != Z_STREAM_END)
        throw Refused();
    return out;
}

QByteArray mapText(const QByteArray &pdf, const PdfTextLog &log)
{
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("report", pdf.constData(), size_t(pdf.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    if (qsizetype(pages.size()) != log.pageCount())
        throw Refused();

    // The operators of every page beside the glyphs drawn there.
    std::vector<std::string> contents(pages.size());
    std::vector<PageText> texts(pages.size());
    std::map<CodeKey, std::pair<quint32, quint32>> glyphOf; // (font, cid) → (face, glyph)
    std::vector<std::map<std::string, QPDFObjGen>> fonts(pages.size());
    std::vector<std::string> deflatedPages(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        pages[p].coalesceContentStreams();
        QPDFObjectHandle stream = pages[p].getObjectHandle().getKey("/Contents");
        if (!stream.isStream())
            throw Refused();
        // Qt's pages are deflated: inflated below, beside each other; anything else here.
        QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
        if (filter.isName() && filter.getName() == "/FlateDecode" &&
            stream.getDict().getKey("/DecodeParms").isNull()) {
            const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
            deflatedPages[p].assign(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize());
        } else {
            const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
            contents[p].assign(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
        }
        fonts[p] = pageFonts(pages[p]);
    }
    onPages(pages.size(), [&](size_t p) {
        if (!deflatedPages[p].empty())
            contents[p] = inflated(deflatedPages[p]);
        texts[p] = scanPage(contents[p], fonts[p]);
    });
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::vector<Shown> &shown = texts[p].shown;
        const QList<PdfTextLog::Glyph> &drawn = log.page(qsizetype(p));
        if (qsizetype(shown.size()) != drawn.size())
            throw Refused();
        for (size_t i = 0; i < shown.size(); ++i) {
            const CodeKey key{shown[i].font, shown[i].cid};
            const std::pair<quint32, quint32> glyph(drawn[qsizetype(i)].face, drawn[qsizetype(i)].glyph);
            const auto [it, added] = glyphOf.emplace(key, glyph);
            if (!added && it->second != glyph)
                throw Refused();
        }
    }

    // Each code maps to what its glyph stood for most often. A glyph that never
    // stood for anything (an icon) maps to a space.
    struct Code {
        QString text;
        bool blank = false;
    };
    std::map<CodeKey, QHash<QStringView, int>> votes;
    for (size_t p = 0; p < pages.size(); ++p) {
        const QList<PdfTextLog::Glyph> &drawn = log.page(qsizetype(p));
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            // The first glyph of a cluster votes for the cluster's characters; the
            // glyphs after it, inside the cluster's span, for none.
            const Shown &at = texts[p].shown[size_t(i)];
            QHash<QStringView, int> &v = votes[{at.font, at.cid}];
            const QStringView text = log.text(drawn[i]);
            if (!drawn[i].continues && !text.isEmpty())
                ++v[text];
        }
    }
    std::map<CodeKey, Code> codes;
    std::map<QPDFObjGen, std::map<unsigned, QString>> maps;
    for (const auto &[key, v] : votes) {
        Code code;
        int most = 0;
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            if (it.value() > most || (it.value() == most && it.key() < code.text)) {
                code.text = it.key().toString();
                most = it.value();
            }
        }
        if (most == 0)
            code = {QStringLiteral(" "), true};
        maps[key.font][key.cid] = code.text;
        codes[key] = code;
    }

    // The spans: where a cluster's characters are not what its one glyph maps to.
    std::vector<std::string> written(pages.size());
    onPages(pages.size(), [&](size_t p) {
        const QList<PdfTextLog::Glyph> &drawn = log.page(qsizetype(p));
        const PageText &text = texts[p];
        const std::string &content = contents[p];
        std::string out;
        out.reserve(content.size() + content.size() / 4);
        size_t copied = 0;
        for (qsizetype i = 0; i < drawn.size();) {
            qsizetype end = i + 1;
            while (end < drawn.size() && drawn[end].continues)
                ++end;
            const QStringView chars = log.text(drawn[i]);
            const Shown &first = text.shown[size_t(i)];
            const bool several = end - i > 1;
            const bool turned = drawn[i].rightToLeft && codePoints(chars) > 1;
            // A glyph drawn for nothing (the space's glyph under a non-joiner) says so,
            // but for one that never stands for anything.
            const Code &code = codes.at({first.font, first.cid});
            const bool span = several || turned || (chars.isEmpty() ? !code.blank : code.text != chars);
            // A span stays inside its text object.
            if (span && text.textObject[size_t(i)] == text.textObject[size_t(end - 1)]) {
                const size_t begin = text.operandStart[size_t(i)];
                const size_t close = text.operatorEnd[size_t(end - 1)];
                out.append(content, copied, begin - copied);
                out += "/Span <</ActualText <FEFF" + utf16Hex(visualOrder(chars, drawn[i].rightToLeft)) +
                       ">>> BDC ";
                out.append(content, begin, close - begin);
                out += " EMC";
                copied = close;
            }
            i = end;
        }
        out.append(content, copied, std::string::npos);
        written[p] = deflated(out);
    });
    for (size_t p = 0; p < pages.size(); ++p) {
        pages[p]
            .getObjectHandle()
            .getKey("/Contents")
            .replaceStreamData(written[p], QPDFObjectHandle::newName("/FlateDecode"),
                               QPDFObjectHandle::newNull());
    }

    for (const auto &[font, codes] : maps) {
        QPDFObjectHandle dict = doc.getObject(font);
        if (!dict.isDictionary())
            throw Refused();
        dict.replaceKey("/ToUnicode", doc.newStream(toUnicodeMap(codes)));
    }

    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(bytes->getBuffer()), qsizetype(bytes->getSize()));
}

QByteArray mapTextSafely(const QByteArray &pdf, const PdfTextLog &log)
{
    try {
        return mapText(pdf, log);
    } catch (const Refused &) {
        return {};
    } catch (const std::exception &) {
        return {};
    }
}

const PdfTextModule kModule{&mapTextSafely};

} // namespace
} // namespace ravelto::platform

extern "C" Q_DECL_EXPORT const ravelto::platform::PdfTextModule *ravelto_pdftext_module()
{
    return &ravelto::platform::kModule;
}
