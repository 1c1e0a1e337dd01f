#pragma once

// The share sheet: hands one file (with its mime type) or a text (with an
// optional subject) to whatever the manager picks. On the desktop it is the
// application's own small panel (installed by the UI at start through
// setSystemSheet); tests install a recording double through setInstance().

#include "core/errors.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

namespace ravelto::platform {

struct ShareRequest {
    enum class Kind { file, text };
    Kind kind = Kind::text;
    QString path;     // file: the file's full path
    QString mimeType; // file: e.g. "text/csv", "image/png"
    QString text;     // text: what is shared; file: the words that go with it
    QString subject;  // text: optional subject line
    // The rectangle the sheet unfolds from, in the coordinates of the calling
    // view's window; none when there is no calling view.
    std::optional<QRect> anchor;
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;

    // Opens the sheet and returns once it shows; the manager's choice is not
    // reported. context is the calling view (the sheet opens in its window), or
    // nullptr. Throws Error when nothing can be shared on this machine.
    virtual void share(QWidget *context, const ShareRequest &request) = 0;

    void shareFile(QWidget *context, const QString &path, const QString &mimeType, const QString &text);
    void shareText(QWidget *context, const QString &text, const QString &subject = QString());

    // The test double when one is set, else the system sheet, else one that
    // throws "unavailable".
    static ShareSheet &instance();
    // Takes no ownership; pass nullptr to remove the double.
    static void setInstance(ShareSheet *sheet);
    // The application's own sheet; takes no ownership.
    static void setSystemSheet(ShareSheet *sheet);
};

// The rectangle of the view in its window's coordinates; none without a view.
std::optional<QRect> shareAnchorOf(const QWidget *context);

// Remembers every request instead of showing anything. Throws an Error with
// `failure` when that is set.
class RecordingShareSheet : public ShareSheet {
public:
    void share(QWidget *context, const ShareRequest &request) override
    {
        requests.append(request);
        contexts.append(context);
        if (failure)
            throw Error(*failure);
    }
    QList<ShareRequest> requests;
    QList<QPointer<QWidget>> contexts;
    std::optional<QString> failure;
};

// Installs a share sheet for the lifetime of a scope (tests).
class ScopedShareSheet {
public:
    explicit ScopedShareSheet(ShareSheet &sheet) { ShareSheet::setInstance(&sheet); }
    ~ScopedShareSheet() { ShareSheet::setInstance(nullptr); }
    ScopedShareSheet(const ScopedShareSheet &) = delete;
    ScopedShareSheet &operator=(const ScopedShareSheet &) = delete;
};

} // namespace ravelto::platform
