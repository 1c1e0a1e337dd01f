#pragma once

// Reading a written PDF back the way a resident's viewer does, with poppler's
// command-line tools (poppler-utils, installed by tools/deps.sh): its page
// count and size, the text of a page, a page rendered to pixels; and its
// structure checked with qpdf's (qpdf, also there).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ravelto::testing_support {

// The words of a text: its runs of letters, marks and joiners, and its numbers
// (a separator between two digits, "۱۵۰،۰۰۰" or "۱۴۰۳/۰۷/۰۱", stays inside its
// number). A reader's own ordering of the spaces, signs and punctuation around
// the words of a right-to-left line, which poppler's pdftotext marks for display
// rather than writes in reading order (and where a number meets a word it drops
// the space between them), leaves them as they are.
inline QStringList textWords(const QString &text)
{
    const auto wordChar = [](QChar c) {
        return c.isLetterOrNumber() || c.isMark() || c == QChar(0x200C) || c == QChar(0x200D);
    };
    const auto separator = [](QChar c) {
        return c == QChar(0x060C) || c == QChar(0x066C) || c == QLatin1Char('/') || c == QLatin1Char('.') ||
               c == QLatin1Char(':') || c == QLatin1Char(',');
    };
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool inNumber =
            separator(c) && i > 0 && i + 1 < text.size() && text[i - 1].isDigit() && text[i + 1].isDigit();
        const bool digitAfterLetter =
            !word.isEmpty() && c.isDigit() != word.back().isDigit() && !inNumber && !separator(word.back());
        if (digitAfterLetter) {
            words << word;
            word.clear();
        }
        if (wordChar(c) || inNumber) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

class PdfFile {
public:
    explicit PdfFile(const QByteArray &bytes)
    {
        m_path = m_dir.filePath(QStringLiteral("document.pdf"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Whether the tools are there; a test that needs them fails without them.
    static bool toolsFound()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
    }

    // The pages pdfinfo counts (0 when it cannot read the file).
    int pages() const
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(run(QStringLiteral("pdfinfo"), {m_path}));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    // "595.276 x 841.89" as pdfinfo gives the size of the first page.
    QString pageSize() const
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+)"))
                .match(run(QStringLiteral("pdfinfo"), {m_path}));
        return m.captured(1);
    }

    // The text of one page (from 1), as pdftotext -layout reads it, with the
    // Arabic presentation forms of the embedded glyphs folded back to letters
    // and the direction marks it adds taken out.
    QString text(int page) const
    {
        const QString raw = run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                 QStringLiteral("-l"), QString::number(page), m_path, QStringLiteral("-")});
        QString folded = raw.normalized(QString::NormalizationForm_KC);
        folded.remove(QRegularExpression(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]")));
        return folded;
    }

    // The text of one page (from 1; 0 for every page) as pdftotext reads it in
    // reading order, with only the embedding marks it puts around right-to-left
    // and left-to-right runs taken out: the letters as they stand, nothing folded.
    QString readBack(int page = 0) const
    {
        QStringList arguments;
        if (page > 0)
            arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                      << QString::number(page);
        arguments << m_path << QStringLiteral("-");
        QString raw = run(QStringLiteral("pdftotext"), arguments);
        raw.remove(QRegularExpression(QStringLiteral("[‪-‬]")));
        return raw;
    }

    static bool qpdfFound() { return !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty(); }

    // What `qpdf --check` says of the file; empty when it finds no fault.
    QString structureFaults() const
    {
        QProcess process;
        process.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), m_path});
        if (!process.waitForFinished(60'000))
            return QStringLiteral("qpdf did not finish");
        const QString out =
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
            out.contains(QStringLiteral("No syntax or stream encoding errors found")))
            return {};
        return out.isEmpty() ? QStringLiteral("qpdf failed") : out;
    }

    // One page (from 1) rendered at the resolution.
    QImage render(int page, int dpi) const
    {
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-singlefile"), m_path, prefix});
        return QImage(prefix + QStringLiteral(".png"));
    }

    QString path() const { return m_path; }

private:
    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60'000))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace ravelto::testing_support
