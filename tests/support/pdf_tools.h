#pragma once

// Reading a written PDF back the way a resident's viewer does, with poppler's
// command-line tools (poppler-utils, installed by tools/deps.sh): its page
// count and size, the text of a page, a page rendered to pixels.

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
