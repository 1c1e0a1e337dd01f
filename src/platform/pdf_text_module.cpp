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

#include "platform/late_modules.h"
#include "platform/pdf_text_log.h"

#include <QHash>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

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

// Collects a page's text-showing operators in order.
class ShowCollector : public QPDFObjectHandle::TokenFilter {
public:
    explicit ShowCollector(std::map<std::string, QPDFObjGen> fonts) : m_fonts(std::move(fonts)) {}

    void handleToken(const Tok::Token &token) override
    {
        switch (token.getType()) {
        case Tok::tt_name:
            m_lastName = token.getValue();
            break;
        case Tok::tt_string:
            m_lastString = token.getValue();
            break;
        case Tok::tt_word: {
            const std::string &word = token.getValue();
            if (word == "Tf") {
                const auto it = m_fonts.find(m_lastName);
                if (it == m_fonts.end())
                    refused = true;
                else
                    m_font = it->second;
            } else if (word == "Tj") {
                if (m_lastString.size() != 2 || !m_font)
                    refused = true;
                else
                    shown.push_back(
                        {*m_font, unsigned(uchar(m_lastString[0])) << 8 | uchar(m_lastString[1])});
            } else if (word == "TJ" || word == "'" || word == "\"") {
                refused = true;
            }
            break;
        }
        default:
            break;
        }
    }

    std::vector<Shown> shown;
    bool refused = false;

private:
    std::map<std::string, QPDFObjGen> m_fonts;
    std::optional<QPDFObjGen> m_font;
    std::string m_lastName;
    std::string m_lastString;
};

// What is written around one text-showing operator.
struct Mark {
    std::string begin; // a span opened before it ("" for none)
    bool end = false;  // a span closed after it
};

// Copies a page's content, opening and closing the spans at their operators.
class SpanWriter : public QPDFObjectHandle::TokenFilter {
public:
    explicit SpanWriter(const std::vector<Mark> &marks) : m_marks(marks) {}

    void handleToken(const Tok::Token &token) override
    {
        if (token.getType() == Tok::tt_string) {
            flush();
            m_pending.push_back(token);
            return;
        }
        if (!m_pending.empty() && token.getType() == Tok::tt_space) {
            m_pending.push_back(token);
            return;
        }
        if (token.getType() == Tok::tt_word && token.getValue() == "Tj" && !m_pending.empty()) {
            const Mark *mark = m_next < m_marks.size() ? &m_marks[m_next] : nullptr;
            ++m_next;
            if (mark && !mark->begin.empty()) {
                closeSpan();
                write(mark->begin);
                m_open = true;
            }
            flush();
            writeToken(token);
            if (mark && mark->end)
                closeSpan();
            return;
        }
        flush();
        if (token.getType() == Tok::tt_word && token.getValue() == "ET")
            closeSpan();
        writeToken(token);
    }

    void handleEOF() override
    {
        flush();
        closeSpan();
    }

private:
    void flush()
    {
        for (const Tok::Token &t : m_pending)
            writeToken(t);
        m_pending.clear();
    }
    void closeSpan()
    {
        if (m_open)
            write(" EMC\n");
        m_open = false;
    }

    const std::vector<Mark> &m_marks;
    std::vector<Tok::Token> m_pending;
    size_t m_next = 0;
    bool m_open = false;
};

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

QByteArray mapText(const QByteArray &pdf, const PdfTextLog &log)
{
    QPDF doc;
    doc.setSuppressWarnings(true);
    doc.processMemoryFile("report", pdf.constData(), size_t(pdf.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    if (qsizetype(pages.size()) != log.pageCount())
        throw Refused();

    // The operators of every page beside the glyphs drawn there.
    std::vector<std::vector<Shown>> shown(pages.size());
    std::map<CodeKey, std::pair<quint32, quint32>> glyphOf; // (font, cid) → (face, glyph)
    for (size_t p = 0; p < pages.size(); ++p) {
        pages[p].coalesceContentStreams();
        ShowCollector collector(pageFonts(pages[p]));
        Pl_Discard discard;
        pages[p].filterContents(&collector, &discard);
        const QList<PdfTextLog::Glyph> &drawn = log.page(qsizetype(p));
        if (collector.refused || qsizetype(collector.shown.size()) != drawn.size())
            throw Refused();
        for (size_t i = 0; i < collector.shown.size(); ++i) {
            const CodeKey key{collector.shown[i].font, collector.shown[i].cid};
            const std::pair<quint32, quint32> glyph(drawn[qsizetype(i)].face, drawn[qsizetype(i)].glyph);
            const auto [it, added] = glyphOf.emplace(key, glyph);
            if (!added && it->second != glyph)
                throw Refused();
        }
        shown[p] = std::move(collector.shown);
    }

    // Each code maps to what its glyph stood for most often. A glyph that never
    // stood for anything (an icon) maps to a space.
    struct Code {
        QString text;
        bool blank = false;
    };
    std::map<CodeKey, QHash<QString, int>> votes;
    for (size_t p = 0; p < pages.size(); ++p) {
        const QList<PdfTextLog::Glyph> &drawn = log.page(qsizetype(p));
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            // The first glyph of a cluster votes for the cluster's characters; the
            // glyphs after it, inside the cluster's span, for none.
            QHash<QString, int> &v = votes[{shown[p][size_t(i)].font, shown[p][size_t(i)].cid}];
            const QStringView text = log.text(drawn[i]);
            if (!drawn[i].continues && !text.isEmpty())
                ++v[text.toString()];
        }
    }
    std::map<CodeKey, Code> codes;
    std::map<QPDFObjGen, std::map<unsigned, QString>> maps;
    for (const auto &[key, v] : votes) {
        Code code;
        int most = 0;
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            if (it.value() > most || (it.value() == most && it.key() < code.text)) {
                code.text = it.key();
                most = it.value();
            }
        }
        if (most == 0)
            code = {QStringLiteral(" "), true};
        maps[key.font][key.cid] = code.text;
        codes[key] = code;
    }

    // The spans: where a cluster's characters are not what its one glyph maps to.
    for (size_t p = 0; p < pages.size(); ++p) {
        const QList<PdfTextLog::Glyph> &drawn = log.page(qsizetype(p));
        auto marks = std::make_shared<std::vector<Mark>>(drawn.size());
        for (qsizetype i = 0; i < drawn.size();) {
            qsizetype end = i + 1;
            while (end < drawn.size() && drawn[end].continues)
                ++end;
            const QStringView text = log.text(drawn[i]);
            const Shown &first = shown[p][size_t(i)];
            const bool several = end - i > 1;
            const bool turned = drawn[i].rightToLeft && codePoints(text) > 1;
            // A glyph drawn for nothing (the space's glyph under a non-joiner) says so,
            // but for one that never stands for anything.
            const Code &code = codes[{first.font, first.cid}];
            if (several || turned || (text.isEmpty() ? !code.blank : code.text != text)) {
                (*marks)[size_t(i)].begin = "/Span <</ActualText <FEFF" +
                                            utf16Hex(visualOrder(text, drawn[i].rightToLeft)) + ">>> BDC ";
                (*marks)[size_t(end - 1)].end = true;
            }
            i = end;
        }
        SpanWriter writer(*marks);
        Pl_Buffer out("page");
        pages[p].filterContents(&writer, &out);
        pages[p]
            .getObjectHandle()
            .getKey("/Contents")
            .replaceStreamData(out.getBufferSharedPointer(), QPDFObjectHandle::newNull(),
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
