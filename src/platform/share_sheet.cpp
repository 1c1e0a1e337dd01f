/*
 * Packs a file or a text into a ShareRequest, with the rectangle to unfold from, and chooses the
 * sheet that receives requests. Two file-wide pointers hold the sheets set from outside, the
 * override winning over the system sheet; with neither set, a built-in sheet answers by throwing.
 * Since the pointers own nothing, a sheet must outlive the time it is set.
 */
#include "platform/share_sheet.h"

namespace ravelto::platform {
namespace {

// Stands in while no sheet is installed (a process without the UI).
class UnavailableShareSheet : public ShareSheet {
public:
    void share(QWidget *, const ShareRequest &) override
    {
        throw Error(
            QStringLiteral("امکان اشتراک‌گذاری روی این دستگاه نیست."));
    }
};

ShareSheet *g_override = nullptr;
ShareSheet *g_system = nullptr;

} // namespace

void ShareSheet::shareFile(QWidget *context, const QString &path, const QString &mimeType,
                           const QString &text)
{
    ShareRequest request;
    request.kind = ShareRequest::Kind::file;
    request.path = path;
    request.mimeType = mimeType;
    request.text = text;
    request.anchor = shareAnchorOf(context);
    share(context, request);
}

void ShareSheet::shareText(QWidget *context, const QString &text, const QString &subject)
{
    ShareRequest request;
    request.kind = ShareRequest::Kind::text;
    request.text = text;
    request.subject = subject;
    request.anchor = shareAnchorOf(context);
    share(context, request);
}

ShareSheet &ShareSheet::instance()
{
    static UnavailableShareSheet unavailable;
    if (g_override)
        return *g_override;
    return g_system ? *g_system : static_cast<ShareSheet &>(unavailable);
}

void ShareSheet::setInstance(ShareSheet *sheet)
{
    g_override = sheet;
}

void ShareSheet::setSystemSheet(ShareSheet *sheet)
{
    g_system = sheet;
}

std::optional<QRect> shareAnchorOf(const QWidget *context)
{
    if (!context)
        return std::nullopt;
    const QWidget *window = context->window();
    // mapTo() wants a parent of the widget, so a context that is itself the window gets the origin
    // directly. An 80 by 30 button at (10, 200) in its window gives QRect(10, 200, 80, 30).
    const QPoint topLeft = context == window ? QPoint(0, 0) : context->mapTo(window, QPoint(0, 0));
    return QRect(topLeft, context->size());
}

} // namespace ravelto::platform
