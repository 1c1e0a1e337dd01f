/*
 * Shows the share sheet and passes the chosen action to the functions of share_actions. The
 * request's kind decides which buttons are offered, and each button carries a Choice value that
 * comes back as the dialog's answer. The act callback turns that answer into a call, using its own
 * copy of the request.
 */
#include "reports/share_panel.h"

#include "core/format.h"
#include "kit/dialog_builder.h"
#include "reports/share_actions.h"

#include <QFileInfo>
#include <QPointer>

namespace ravelto::ui {

namespace {

// Values start at 1 because QVariant::toInt() gives 0 for an answer it can't convert, which then
// matches no choice.
enum Choice { saveAs = 1, openDefault, copyPath, copyText };

// A file name shown left to right as it is spelt: isolated, with a
// left-to-right mark after each right-to-left run, or the digits after a
// Persian building name would join its run and read backwards.
QString shownFileName(const QString &name)
{
    const auto rightToLeft = [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    };
    // Marks and joiners inside a word carry its run on.
    const auto inRun = [&](QChar c) {
        return rightToLeft(c) || c.direction() == QChar::DirNSM || c.direction() == QChar::DirBN;
    };
    QString shown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        shown += name[i];
        // The end-of-name test comes first so that name[i + 1] is never read past the end. With
        // two Persian letters before "-1403.png", the first letter is followed by its run and adds
        // nothing; the second is followed by the hyphen and gets the mark.
        if (rightToLeft(name[i]) && (i + 1 == name.size() || !inRun(name[i + 1])))
            shown += QChar(0x200E);
    }
    return ltrIsolate(shown);
}

} // namespace

void SharePanel::share(QWidget *context, const platform::ShareRequest &request)
{
    const bool file = request.kind == platform::ShareRequest::Kind::file;
    // Becomes null if the calling view is destroyed while the sheet is open, so the save functions
    // never get a dangling parent.
    QPointer<QWidget> parent(context);
    DialogBuilder builder(OverlayKind::sheet);
    builder.objectName(QStringLiteral("sharePanel"))
        .icon(file ? QStringLiteral("ios_share") : QStringLiteral("share"))
        .title(QStringLiteral("اشتراک‌گذاری"));
    if (file) {
        builder.message((request.text.isEmpty() ? QString() : request.text + QLatin1Char('\n')) +
                        shownFileName(QFileInfo(request.path).fileName()));
        builder.button(QStringLiteral("ذخیره در…"), int(saveAs), ButtonVariant::filled, std::nullopt,
                       QStringLiteral("shareSaveAs"), QStringLiteral("save_alt"));
        builder.button(QStringLiteral("باز کردن با برنامه پیش‌فرض"), int(openDefault),
                       ButtonVariant::outlined, std::nullopt, QStringLiteral("shareOpen"),
                       QStringLiteral("open_in_new"));
        builder.button(QStringLiteral("کپی مسیر فایل"), int(copyPath), ButtonVariant::outlined, std::nullopt,
                       QStringLiteral("shareCopyPath"), QStringLiteral("content_copy"));
    } else {
        // Without a subject the first 280 UTF-16 units stand in as a preview; saving and copying
        // still use the whole text.
        builder.message(request.subject.isEmpty() ? request.text.left(280) : request.subject);
        builder.button(QStringLiteral("ذخیره به‌صورت فایل"), int(saveAs),
                       ButtonVariant::filled, std::nullopt, QStringLiteral("shareSaveAs"),
                       QStringLiteral("save_alt"));
        builder.button(QStringLiteral("کپی متن"), int(copyText), ButtonVariant::outlined, std::nullopt,
                       QStringLiteral("shareCopyText"), QStringLiteral("content_copy"));
    }
    builder.cancelButton(QStringLiteral("بستن"));
    // The request is captured by value, so the callback doesn't depend on the caller's reference
    // still being alive.
    const auto act = [request, parent](const QVariant &answer) {
        // A bool has to be turned away before toInt(), since true would convert to 1 and start
        // saveAs.
        if (!answer.isValid() || answer.typeId() == QMetaType::Bool)
            return;
        switch (answer.toInt()) {
        case saveAs:
            if (request.kind == platform::ShareRequest::Kind::file)
                saveSharedFileAs(parent, request.path, request.mimeType);
            else
                saveSharedTextAs(parent, request.text, request.subject);
            break;
        case openDefault:
            openSharedFile(request.path);
            break;
        case copyPath:
            copySharedFilePath(request.path);
            break;
        case copyText:
            copySharedText(request.text);
            break;
        default:
            break;
        }
    };
    builder.open(context, act);
}

void installSharePanel()
{
    // Static because the share sheet is given a pointer to it, so the panel must outlive this
    // call.
    static SharePanel panel;
    platform::ShareSheet::setSystemSheet(&panel);
}

} // namespace ravelto::ui
