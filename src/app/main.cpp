#include <QApplication>
#include <QIcon>
#include <QLabel>

#include "shell/fonts.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelto"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ravelto::ui::loadBundledFonts();
    QApplication::setFont(QFont(ravelto::ui::kTextFontFamily, 11));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon/logo.png")));

    QLabel window(QStringLiteral("راولتو"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
