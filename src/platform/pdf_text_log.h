#pragma once

// What the glyphs drawn on the pages of a PDF stand for. Qt's PDF writer maps a
// glyph back to a letter only through its font's character map, which does not
// hold the joined forms and ligatures that shaping picks (nor tells a space from
// a zero-width non-joiner drawn with the same glyph), so the drawer tells here,
// glyph by glyph in the order it draws them, which characters each glyph came
// from; the text module (pdfTextModule) then writes that into the document.
//
// Header only: the module that reads it links Qt and qpdf, not the application.

#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

namespace ravelto::platform {

class PdfTextLog {
public:
    struct Glyph {
        quint32 glyph = 0; // its index in its font
        quint32 face = 0;  // its font, numbered by the log
        qint32 textStart = 0;
        qint32 textLength = 0;
        // One cluster of glyphs stands for its characters together: the glyphs after
        // the first carry no text of their own.
        bool continues = false;
        bool rightToLeft = false;
    };

    // The text the glyphs of a run stand for, one entry a glyph in the run's order:
    // the characters in reading order (empty for a glyph that stands for none, such
    // as an icon), and whether the glyph continues the cluster of the one before.
    struct GlyphText {
        QString text;
        bool continues = false;
    };

    // The glyphs drawn from here on lie on the next page.
    void newPage() { m_pages.append(QList<Glyph>()); }

    // Records the run, drawn just now, with what its glyphs stand for (as many
    // entries as it has glyphs; any missing one stands for nothing).
    void addRun(const QGlyphRun &run, const QList<GlyphText> &texts)
    {
        const quint32 face = faceOf(run.rawFont());
        const QList<quint32> glyphs = run.glyphIndexes();
        QList<Glyph> &page = m_pages.last();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            Glyph g;
            g.glyph = glyphs[i];
            g.face = face;
            g.rightToLeft = run.isRightToLeft();
            if (i < texts.size()) {
                g.continues = texts[i].continues;
                g.textStart = qint32(m_texts.size());
                g.textLength = qint32(texts[i].text.size());
                m_texts += texts[i].text;
            }
            page.append(g);
        }
    }

    qsizetype pageCount() const { return m_pages.size(); }
    const QList<Glyph> &page(qsizetype index) const { return m_pages[index]; }
    QStringView text(const Glyph &glyph) const
    {
        return QStringView(m_texts).mid(glyph.textStart, glyph.textLength);
    }
    bool isEmpty() const
    {
        for (const QList<Glyph> &page : m_pages)
            if (!page.isEmpty())
                return false;
        return true;
    }

private:
    quint32 faceOf(const QRawFont &font)
    {
        const QString key = font.familyName() + QLatin1Char('\n') + font.styleName() + QLatin1Char('\n') +
                            QString::number(font.weight()) + QLatin1Char('\n') +
                            QString::number(font.style());
        auto it = m_faces.constFind(key);
        if (it == m_faces.constEnd())
            it = m_faces.insert(key, quint32(m_faces.size()));
        return *it;
    }

    QList<QList<Glyph>> m_pages{QList<Glyph>()};
    QString m_texts;
    QHash<QString, quint32> m_faces;
};

} // namespace ravelto::platform
