// Renders the shared components and the date picker to PNG files, in light and
// dark and in high contrast, so that a person can look at them; each render also
// checks that the pieces laid themselves out with a sensible size.
#include "core/clock.h"
#include "core/database.h"
#include "core/records.h"
#include "core/store.h"
#include "kit/category_style.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/dialogs.h"
#include "kit/fonts.h"
#include "kit/icons.h"
#include "kit/messenger.h"
#include "kit/motion.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "support/demo_invoice_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

// Returns an empty string when RAVELTO_TEST_OUTPUT is unset or empty. Callers take that as "save
// nothing", so the size and colour checks still run without any files being written.
QString outputDir()
{
    const QString dir = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir + QStringLiteral("/gallery"));
    return dir + QStringLiteral("/gallery");
}

// Becomes part of each picture's file name, so that the four theme runs do not overwrite one
// another: dark with high contrast gives "dark-hc", hence components-dark-hc.png.
QString variantName(const Theme &t)
{
    return QString::fromLatin1(t.dark ? "dark" : "light") +
           (t.highContrast ? QStringLiteral("-hc") : QString());
}

// Lays the widget out at a width, renders it onto the page background and saves it.
QImage render(QWidget *widget, int width, const QString &name)
{
    widget->setLayoutDirection(Qt::RightToLeft);
    // Must be set before show(): the widget then goes through its normal show and layout steps
    // without a window appearing on the screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    // heightForWidth() is -1 for a widget whose height does not depend on its width; such a widget
    // takes the height of its size hint instead.
    widget->resize(width, widget->heightForWidth(width) > 0 ? widget->heightForWidth(width)
                                                            : widget->sizeHint().height());
    // adjustSize() may choose a width of its own as well as a height, so the next line puts the
    // requested width back and keeps only the height.
    widget->adjustSize();
    widget->resize(width, widget->height());
    // Layouts inside scroll areas settle a turn later.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the render below passes DrawChildren without
    // DrawWindowBackground, so this fill is the only backdrop the children get.
    image.fill(currentTheme().pageBackground);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString dir = outputDir();
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// The parameter pair is dark, then high contrast, in the order buildTheme() takes them. The theme
// and the animation setting belong to the whole application, so TearDown() puts both back for the
// tests that run after this one.
class Gallery : public ::testing::TestWithParam<std::pair<bool, bool>> {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no picture is made with
        // substitute fonts.
        ASSERT_TRUE(loadBundledFonts());
        QApplication::setLayoutDirection(Qt::RightToLeft);
        applyThemeToApplication(buildTheme(GetParam().first, GetParam().second, 1.0));
        // The pictures show dialogs where they settle, not half-way through opening.
        setAnimationsInstantForTesting(true);
    }
    void TearDown() override
    {
        setAnimationsInstantForTesting(false);
        applyThemeToApplication(buildTheme(false, false, 1.0));
    }
};

} // namespace

// Each row is built without a parent and handed to the page through its layout. The layout makes
// the widgets children of the page, so they are freed when the page leaves scope.
TEST_P(Gallery, Components)
{
    const Theme &t = currentTheme();
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 12, 20, 20);

    column->addWidget(
        new SectionHeader(QStringLiteral("واحدها"), new TextLabel(QStringLiteral("۱۲ واحد"), 12)));
    column->addWidget(new GroupHeader(QStringLiteral("مهر ۱۴۰۳"), QStringLiteral("۳ فاکتور")));

    auto *badges = new QHBoxLayout;
    badges->addWidget(new StatusBadge(QStringLiteral("پرداخت نشده"), status::kDebt));
    badges->addWidget(new StatusBadge(QStringLiteral("بخشی پرداخت‌شده"), status::kPartial,
                                      QStringLiteral("timelapse")));
    badges->addWidget(
        new StatusBadge(QStringLiteral("تسویه شده"), status::kSettled, QStringLiteral("check_circle")));
    badges->addWidget(new StatusBadge(QStringLiteral("بستانکار"), status::kAllPaid));
    badges->addWidget(new StatusBadge(QStringLiteral("غیرفعال"), status::kInactive));
    // The stretch takes up the spare width, so the badges keep their natural size and sit together
    // at the start of the row, which is the right-hand side here. The other rows end the same way.
    badges->addStretch(1);
    column->addLayout(badges);

    auto *money = new QHBoxLayout;
    // Three cases of an amount: positive with no colour given, negative in the debt colour, and
    // zero with the colour and weight left to their defaults.
    money->addWidget(new MoneyText(1234567, 18, std::nullopt, 700));
    money->addSpacing(16);
    money->addWidget(new MoneyText(-250000, 15, status::kDebt, 700));
    money->addSpacing(16);
    money->addWidget(new MoneyText(0, 13));
    money->addStretch(1);
    column->addLayout(money);

    auto *tags = new QHBoxLayout;
    tags->addWidget(new MiniTag(QStringLiteral("مالک"), QStringLiteral("key"), status::kSettled));
    tags->addWidget(new MiniTag(QStringLiteral("مستاجر"), QStringLiteral("vpn_key_off"), status::kPartial));
    tags->addSpacing(4);
    tags->addWidget(
        new MiniTag(QStringLiteral("مدیر"), QStringLiteral("admin_panel_settings"), QColor(0x6366F1)));
    tags->addStretch(1);
    column->addLayout(tags);

    // 140402 is offered as a month but has no entry in the last list, so the picture shows a month
    // with an entry, the selected one, beside a month without. The callback does nothing because
    // nothing is clicked.
    column->addWidget(new MonthFilterBar({140312, 140401, 140402}, 140401, {{140401, 3}, {140312, 1}},
                                         [](std::optional<int>) {}));

    auto *icons = new QHBoxLayout;
    for (const char *name :
         {"water_drop", "bolt", "local_fire_department", "cleaning_services", "build", "elevator",
          "account_balance_wallet", "shield", "receipt_long", "door_front", "edit_rounded"})
        icons->addWidget(new IconLabel(QString::fromLatin1(name), 24, t.scheme.primary));
    icons->addStretch(1);
    column->addLayout(icons);

    auto *categories = new QHBoxLayout;
    for (const CategoryInfo &c : pickerCategories())
        categories->addWidget(new CategoryIcon(c.key, 40));
    categories->addStretch(1);
    column->addLayout(categories);

    auto *units = new QHBoxLayout;
    // Read by the same index as the names below. Units 0 to 2 have only a number, unit 3 only a
    // name, which starts with spaces, and unit 4 has neither, so the avatar is drawn for each of
    // these combinations.
    const char *const numbers[] = {"1", "12", "305", "", ""};
    const char *const names[] = {"", "", "", "  مریم احمدی", ""};
    for (int i = 0; i < 5; ++i) {
        Unit u;
        u.id = QStringLiteral("unit-%1").arg(i);
        u.unitNumber = QString::fromUtf8(numbers[i]);
        u.name = QString::fromUtf8(names[i]);
        // Even units are owners and only unit 1 is the manager. Role tags are added for the first
        // two alone, which gives one owner who is not the manager and one manager who is not an
        // owner.
        u.isOwner = i % 2 == 0;
        u.isManager = i == 1;
        units->addWidget(new UnitAvatar(u, 20));
        if (i < 2) {
            units->addSpacing(6);
            addUnitRoleTags(units, u);
        }
        units->addSpacing(10);
    }
    units->addStretch(1);
    column->addLayout(units);

    auto *card = makeCard();
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(new EmptyState(
        QStringLiteral("apartment"), QStringLiteral("هنوز ساختمانی ثبت نشده"),
        QStringLiteral("اولین ساختمان را اضافه کنید تا واحدها و فاکتورها را "
                       "مدیریت کنید.\nهمه چیز روی همین دستگاه می‌ماند."),
        QStringLiteral("ساختمان جدید"), [] {}));
    column->addWidget(card);
    column->addWidget(makeDivider());
    column->addWidget(new SkeletonList(2, 72));

    const QImage image = render(&page, 760, QStringLiteral("components-") + variantName(t));
    EXPECT_GT(image.height(), 400);
}

TEST_P(Gallery, DatePicker)
{
    // Today is fixed so that the picture shows a today border apart from the selection.
    setClockForTesting([] { return QDateTime(QDate(2024, 10, 2), QTime(15, 30)).toMSecsSinceEpoch(); });
    const Theme &t = currentTheme();
    // The frame has no parent and is rendered twice, so it lives on the heap until the delete
    // below. The picker becomes its child through the layout and goes with it.
    auto *frame = new QFrame;
    frame->setProperty("card", true);
    frame->setStyleSheet(QStringLiteral("QFrame { border-radius: 24px; }"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picker = new JalaliDatePicker(QDateTime(QDate(2024, 10, 12), QTime(9, 15)));
    layout->addWidget(picker);
    const QImage image = render(frame, 380, QStringLiteral("date-picker-") + variantName(t));
    EXPECT_GT(image.height(), 300);

    // The same picker is switched over rather than a new one built, so the second picture shows
    // the year view as reached from the month view, with the same selected date.
    picker->toggleYearMode();
    render(frame, 380, QStringLiteral("date-picker-years-") + variantName(t));
    delete frame;
    // The fixed clock is shared state outside this test; an empty function takes it away again so
    // that later tests do not run on 2 October 2024.
    setClockForTesting({});
}

// The theme's own look of the standard controls: fields, buttons, cards, dividers.
TEST_P(Gallery, Controls)
{
    const Theme &t = currentTheme();
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *idle = new QLineEdit;
    idle->setPlaceholderText(QStringLiteral("نام ساختمان"));
    auto *focused = new QLineEdit(QStringLiteral("برج میلاد"));
    // A page that is not shown on the screen cannot count on receiving keyboard focus, so the
    // focused look is asked for through a property.
    focused->setProperty("forceFocusLook", true);
    column->addWidget(idle);
    column->addWidget(focused);
    auto *others = new QHBoxLayout;
    auto *combo = new QComboBox;
    combo->addItems(
        {QStringLiteral("سرانه"), QStringLiteral("بر اساس نفرات"), QStringLiteral("بر اساس متراژ")});
    auto *spin = new QSpinBox;
    spin->setValue(3);
    auto *check = new QCheckBox(QStringLiteral("واحد مدیر"));
    check->setChecked(true);
    auto *radio = new QRadioButton(QStringLiteral("مالک"));
    radio->setChecked(true);
    auto *multi = new QPlainTextEdit(QStringLiteral("یادداشت چندخطی"));
    multi->setFixedHeight(70);
    others->addWidget(combo);
    others->addWidget(spin);
    others->addWidget(check);
    others->addWidget(radio);
    others->addWidget(multi, 1);
    column->addLayout(others);
    auto *buttons = new QHBoxLayout;
    // The order matters: the checks at the end use made[0] as the filled button and made[1] as the
    // outlined one.
    const std::pair<const char *, ButtonVariant> variants[] = {{"ذخیره", ButtonVariant::filled},
                                                               {"ویرایش", ButtonVariant::outlined},
                                                               {"انصراف", ButtonVariant::text},
                                                               {"الگو", ButtonVariant::tonal}};
    QList<QPushButton *> made;
    for (const auto &[label, variant] : variants) {
        auto *b = new QPushButton(QString::fromUtf8(label));
        setButtonVariant(b, variant);
        buttons->addWidget(b);
        made << b;
    }
    auto *disabled = new QPushButton(QStringLiteral("غیرفعال"));
    setButtonVariant(disabled, ButtonVariant::filled);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    auto *danger = new QPushButton(QStringLiteral("حذف"));
    setFilledButtonColor(danger, status::kDebt);
    buttons->addWidget(danger);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto *card = makeCard();
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->addWidget(new TextLabel(QStringLiteral("کارت با گوشه‌های گرد"), 15, 700));
    cardColumn->addWidget(makeDivider());
    cardColumn->addWidget(new TextLabel(QStringLiteral("متن معمولی در کارت، با رنگ روی سطح."), 14));
    column->addWidget(card);

    const QImage image = render(&page, 640, QStringLiteral("controls-") + variantName(t));
    EXPECT_GT(image.height(), 200);
    // Filled and outlined buttons have the theme's minimum size; the filled one its colour.
    for (QPushButton *b : {made[0], made[1]}) {
        EXPECT_GE(b->height(), qRound(t.buttonMinHeight)) << b->text().toStdString();
        EXPECT_GE(b->width(), qRound(t.buttonMinWidth)) << b->text().toStdString();
    }
    // A point near the bottom edge, below the label, since a pixel of the text would have another
    // colour. For a button 40 high the centre is row 19, and 20 - 4 more gives row 35, with four
    // rows left beneath it. The button is a direct child of the page, so its geometry is already
    // in image coordinates.
    const QPoint inside = made[0]->geometry().center() + QPoint(0, made[0]->height() / 2 - 4);
    EXPECT_EQ(image.pixelColor(inside).rgb(), t.scheme.primary.rgb());
    // The idle field is filled with the field colour.
    const QPoint fieldPoint = idle->geometry().topLeft() + QPoint(idle->width() / 2, 4);
    // Taken at the middle of the width, 4 pixels below the top edge, to stay clear of the border
    // and the placeholder text. rgb() leaves the alpha out of the comparison.
    EXPECT_EQ(image.pixelColor(fieldPoint).rgb(), t.fieldFill.rgb());
}

// A window-sized page with a dialog over it and snackbars at the bottom.
TEST_P(Gallery, DialogsAndSnackbars)
{
    // The host is rendered whole instead of through render(), because dialogs and snackbars lie
    // over the page and need a window of a fixed size to place themselves in.
    const Theme &t = currentTheme();
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.setAutoFillBackground(true);
    host.resize(800, 640);
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(20, 12, 20, 100);
    column->addWidget(new SectionHeader(QStringLiteral("فاکتورها")));
    column->addWidget(new SkeletonList(3, 72));
    column->addStretch(1);
    host.show();
    // confirmDialog(), confirmExit() and pickJalaliDate() are given no host below, so they depend
    // on the default one. The previous host is put back at the end because this one is a local
    // that dies with the test.
    QWidget *previousHost = Overlay::defaultHost();
    Overlay::setDefaultHost(&host);
    {
        // The inner block ends the messenger's life before the default host is changed back and
        // before the host itself is destroyed.
        Messenger messenger(&host);
        const auto save = [&](const QString &name) {
            // Lets pending layout and show events run first, so that what was just opened is in
            // place when the picture is taken.
            QCoreApplication::processEvents();
            QImage image(host.size(), QImage::Format_ARGB32);
            image.fill(t.pageBackground);
            host.render(&image);
            const QString dir = outputDir();
            if (!dir.isEmpty())
                image.save(dir + QLatin1Char('/') + name + QStringLiteral("-") + variantName(t) +
                           QStringLiteral(".png"));
        };

        bool answered = false;
        confirmDialog(QStringLiteral("کارت «علی رضایی» حذف شود؟"), QStringLiteral("حذف کارت"),
                      [&answered](bool) { answered = true; });
        messenger.show({QStringLiteral("فاکتور «هزینه‌های مرداد» حذف شد."),
                        std::nullopt,
                        6000,
                        QStringLiteral("بازگردانی"),
                        0,
                        {}});
        save(QStringLiteral("dialog-confirm"));
        // No button is pressed: closing the dialog from outside must still run its callback, so a
        // caller waiting for the answer gets one. Which answer it gets is not checked here.
        ASSERT_TRUE(Overlay::closeTop(&host));
        EXPECT_TRUE(answered);

        confirmExit([](bool) {});
        messenger.hideCurrent();
        messenger.show({QStringLiteral("خطا: پایگاه داده قفل است"), status::kDebt, 6000, {}, 4, {}});
        save(QStringLiteral("dialog-exit"));
        Overlay::closeTop(&host);

        // Set before the picker opens, so that today is 2 October and stands apart from the
        // selected 12 October.
        setClockForTesting([] { return QDateTime(QDate(2024, 10, 2), QTime(15, 30)).toMSecsSinceEpoch(); });
        pickJalaliDate(QDateTime(QDate(2024, 10, 12), QTime(9, 15)), [](std::optional<QDateTime>) {});
        messenger.hideCurrent();
        save(QStringLiteral("dialog-date-picker"));
        Overlay::closeTop(&host);
        setClockForTesting({});
    }
    Overlay::setDefaultHost(previousHost);
}

// The last argument names each run, for example DarkHighContrast for (true, true). GoogleTest
// needs these names to be unique and free of characters such as hyphens, so variantName() would
// not do here.
INSTANTIATE_TEST_SUITE_P(Themes, Gallery,
                         ::testing::Values(std::make_pair(false, false), std::make_pair(true, false),
                                           std::make_pair(false, true), std::make_pair(true, true)),
                         [](const auto &info) {
                             return std::string(info.param.first ? "Dark" : "Light") +
                                    (info.param.second ? "HighContrast" : "");
                         });

// A list that can grow, as every such screen builds it: 600 invoice-like rows of
// one building in a record model, painted by a card delegate from the shared
// painters. Only the rows in sight are painted, and a store write that changes
// one invoice changes that row alone.
TEST_P(Gallery, RecordList)
{
    const Theme &t = currentTheme();
    // The order of declaration matters: locals are destroyed in reverse, so the store goes before
    // the database it uses, and the folder is removed last.
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    AppStore store(db);
    store.loadAll();
    store.saveBuilding(Building{.id = QStringLiteral("b1"), .name = QStringLiteral("برج میلاد")}, true);
    QStringList units;
    for (int u = 1; u <= 4; ++u) {
        Unit unit;
        unit.id = QStringLiteral("u%1").arg(u);
        unit.buildingId = QStringLiteral("b1");
        unit.name = QStringLiteral("واحد %1").arg(u);
        unit.unitNumber = QString::number(u);
        store.saveUnit(unit, true);
        units << unit.id;
    }
    const qint64 day = 86'400'000;
    // The date of the oldest invoice, in milliseconds. Invoice 599 gets this date and invoice 0
    // gets 1'765'000'000'000, with 30 days between neighbours, so a higher index is always older.
    // The products need 64 bits, which the type of day provides.
    const qint64 first = 1'765'000'000'000 - 599 * 30 * day;
    {
        AppStore::Batch batch(store);
        for (int i = 0; i < 600; ++i) {
            Invoice v;
            // Padded to three digits, so index 7 becomes "inv007", the id looked up by the rename
            // at the end.
            v.id = QStringLiteral("inv%1").arg(i, 3, 10, QLatin1Char('0'));
            v.buildingId = QStringLiteral("b1");
            v.title =
                QStringLiteral("هزینه‌های ماه %1").arg(toPersianDigits(QString::number(i + 1)));
            v.date = first + (599 - i) * 30 * day;
            // Makes invoices 5, 22, 39 and so on up to 583 inactive, 35 of the 600, so both looks
            // appear among the rows, the first of them near the top.
            v.active = i % 17 != 5;
            InvoiceItem item;
            item.id = v.id + QStringLiteral("-item");
            item.invoiceId = v.id;
            item.title = QStringLiteral("شارژ");
            item.amount = 1'200'000 + 40'000 * (i % 9);
            item.includedUnitIds = units;
            saveInvoice(store, v, {item}, true);
            // Marks the first i % 5 of the four units as paid, so neighbouring invoices run from
            // nobody paid (i = 0) to everybody paid (i = 4). Each unit is toggled at most once per
            // invoice.
            for (int u = 0; u < i % 5; ++u)
                toggleUnitPaid(store, v.id, units.at(u));
        }
        // Closes the batch around all 600 invoices before the model is built from the store.
        batch.commit();
    }

    // One model serves the views of both widths. A view does not own its model, and this one
    // outlives them because each view ends with its turn of the loop.
    auto model = std::make_unique<demo_list::InvoiceModel>(store, QStringLiteral("b1"));
    ASSERT_EQ(model->rowCount(), 600);
    for (const int width : {360, 1100}) {
        RecordListView view;
        view.setModel(model.get());
        auto *delegate = new demo_list::InvoiceDelegate(&view);
        view.setItemDelegate(delegate);
        view.setLayoutDirection(Qt::RightToLeft);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(width, 640);
        view.show();
        QCoreApplication::processEvents();
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(t.pageBackground);
        view.render(&image);
        const QString folder = outputDir();
        if (!folder.isEmpty())
            image.save(folder + QStringLiteral("/record-list-%1-").arg(width) + variantName(t) +
                       QStringLiteral(".png"));
        // The rows scroll: 600 cards are far taller than the window.
        EXPECT_GT(view.verticalScrollBar()->maximum(), 600 * 60);
    }

    // One invoice renamed: that row changes, the others stay.
    int changedRows = 0;
    // Both ends of the reported range are included, hence the + 1: a signal for rows 7 to 7 counts
    // one, and one covering the whole list would count 600.
    QObject::connect(
        model.get(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex &from, const QModelIndex &to) { changedRows += to.row() - from.row() + 1; });
    // A copy, so the store keeps the old title until the save below. The date is left alone, which
    // keeps the invoice at row 7 of the list.
    Invoice renamed = *store.invoice(QStringLiteral("inv007"));
    renamed.title = QStringLiteral("هزینه‌های تعمیر آسانسور");
    // The stored items are passed back unchanged, so the title is the only difference. The last
    // argument is false here, where the first save of each invoice passed true.
    saveInvoice(store, renamed, itemsOfInvoice(store, renamed.id), false);
    // The count is read straight after this call, so the change has to be reported while refresh()
    // runs and not in a later turn of the event loop.
    model->refresh();
    EXPECT_EQ(changedRows, 1);
    EXPECT_EQ(model->at(7).title, renamed.title);
}
