#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>

#include "core/database.h"
#include "core/errors.h"
#include "shell/fonts.h"

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelto"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ravelto::ui::loadBundledFonts();
    QApplication::setFont(QFont(ravelto::ui::kTextFontFamily, 11));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon/logo.png")));

    std::unique_ptr<ravelto::AppDatabase> database;
    try {
        database = std::make_unique<ravelto::AppDatabase>();
    } catch (const std::exception &e) {
        QMessageBox::critical(nullptr, QStringLiteral("راولتو"),
                              QStringLiteral("باز کردن پایگاه داده ناموفق بود: ") + ravelto::errorText(e));
        return 1;
    }

    QLabel window(QStringLiteral("راولتو"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
