#pragma once

// The table of the text layer's module (libravelto_pdftext.so, see
// late_modules.h), apart so that the module, built as C++17 (qpdf's headers do
// not build as C++20 with clang 14 and libstdc++ 12), includes no more than it.

#include "platform/pdf_text_log.h"

#include <QByteArray>

namespace ravelto::platform {

struct PdfTextModule {
    // The document (as PdfPages wrote it) with the text of every glyph drawn into
    // it as the log tells (see pdf_text_module.cpp); empty when the document is not
    // as expected, which is then left as it was.
    QByteArray (*mapText)(const QByteArray &pdf, const PdfTextLog &log);
};

} // namespace ravelto::platform

extern "C" {
using RaveltoPdfTextEntry = const ravelto::platform::PdfTextModule *(*)();
}
