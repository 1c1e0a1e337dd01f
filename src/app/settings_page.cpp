/*
 * Builds one scrolling column of settings cards and keeps its controls in step with the store. The
 * constructor creates the fixed widgets once and connects them, so that a choice made in a control
 * goes straight to the store through setSetting(). The way back is refresh(), which reads the
 * stored values into the controls and has the category and bank card lists built anew. Because
 * refresh() uses the widgets that the constructor makes, the constructor calls refreshNow() as its
 * last step.
 */
#include "app/settings_page.h"

#include "app/root_app.h"
#include "app/splash_screen.h"
#include "buildings/bank_cards.h"
#include "core/format.h"
#include "core/settings_values.h"
#include "core/store.h"
#include "invoices/category_editor.h"
#include "kit/category_style.h"
#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/entry_row.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/switch_row.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
#include "reports/message_senders.h"
#include "sync/cloud_entries.h"
#include "sync/data_actions.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <exception>

namespace ravelto::ui {
namespace {
// The support address under the contact row's title.
constexpr double kSupportAddressSize = 12;

// The About card's logo, or the gradient square with an apartment icon when it cannot be loaded.
class Logo : public QWidget {
public:
    // The picture is loaded once, here, for the pixel ratio the widget has now: at a ratio of 1.5
    // the 48 units need 72 pixels. A null image is allowed and sends paintEvent() to the gradient.
    explicit Logo(QWidget *parent) : QWidget(parent), m_image(logoPicture(kSize, devicePixelRatioF()))
    {
        setFixedSize(kSize, kSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 13, 13);
        // The clip is set before either branch draws, so the picture and the gradient get the same
        // corners of radius 13.
        p.setClipPath(clip);
        if (!m_image.isNull()) {
            p.drawImage(QRectF(rect()), m_image);
            return;
        }
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0x63, 0x66, 0xF1));
        g.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
        p.fillRect(rect(), g);
        drawIcon(p, QRectF(rect()), QStringLiteral("apartment"), Qt::white, 26);
    }

private:
    static constexpr int kSize = 48;
    QImage m_image;
};

// Fills a card with one faded, wrapping text. The card must not have a layout yet, because a
// widget accepts only one and this function installs its own.
TextLabel *hintCard(const QString &text, QWidget *card)
{
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    auto *hint = new TextLabel(text, 12.5, 400, card);
    hint->setOpacity(0.55);
    hint->setLineHeight(1.8);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return hint;
}

// A card of rows of action, one pixel dividers between them.
QWidget *rowsCard(const QString &name, const QList<QWidget *> &rows, QWidget *parent)
{
    QWidget *card = makeCard(parent);
    card->setObjectName(name);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (QWidget *row : rows) {
        // The count is zero only before the first row, so no divider stands at the top: three rows
        // give row, divider, row, divider, row, and a single one, as in the danger card, gets
        // none.
        if (column->count() > 0)
            column->addWidget(makeDivider(card));
        // The card becomes the row's parent and so its owner: the row is deleted with it.
        row->setParent(card);
        column->addWidget(row);
    }
    return card;
}

// Serves the section headers that can add something. The colour goes in as a function, so it is
// read from the current theme when setThemedIcon() asks for it, not fixed by the caller.
QPushButton *headerButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    setThemedIcon(
        button, QStringLiteral("add"), [] { return currentTheme().primary(); }, 18);
    setButtonVariant(button, ButtonVariant::text);
    return button;
}

} // namespace

// Lays the sections out from top to bottom in the order they have on screen. The widgets belong to
// content or to the card they stand on, which also deletes them; the members are plain pointers to
// those needed later.
SettingsPage::SettingsPage(AppStore &appStore, QWidget *parent) : Page(appStore, parent)
{
    setObjectName(QStringLiteral("settingsPage"));
    setTitle(QStringLiteral("تنظیمات"));
    m_column = scrollColumn();
    setBodyPadding(12, 40);
    QWidget *content = m_column->parentWidget();

    // Account: the cloud account, its workspaces and support.
    m_column->addWidget(new SectionHeader(QStringLiteral("حساب"), nullptr, content));
    m_column->addWidget(rowsCard(QStringLiteral("accountCard"), makeCloudEntryRows(store()), content));

    // Appearance.
    m_column->addWidget(new SectionHeader(QStringLiteral("ظاهر برنامه"), nullptr, content));
    QWidget *themeCard = makeCard(content);
    auto *themeColumn = new QVBoxLayout(themeCard);
    themeColumn->setContentsMargins(14, 14, 14, 14);
    m_theme = new SegmentedChoice({{QStringLiteral("خودکار"), QStringLiteral("brightness_auto")},
                                   {QStringLiteral("روشن"), QStringLiteral("light_mode")},
                                   {QStringLiteral("تیره"), QStringLiteral("dark_mode")}},
                                  true, themeCard);
    m_theme->setObjectName(QStringLiteral("themeChoice"));
    // The position links three lists: the segments above, the values here and the numbers in
    // refresh(). The third segment gives i = 2 and stores "dark", and refresh() turns the dark
    // mode back into 2. A new order has to be made in all three.
    connect(m_theme, &SegmentedChoice::chosen, this, [this](int i) {
        static const char *const values[] = {"system", "light", "dark"};
        store().setSetting(QStringLiteral("themeMode"), QString::fromLatin1(values[i]));
    });
    themeColumn->addWidget(m_theme);
    m_column->addWidget(themeCard);
    m_column->addSpacing(10);

    QWidget *look = makeCard(content);
    auto *lookColumn = new QVBoxLayout(look);
    // The card itself has no margins, so the dividers reach from edge to edge; each row brings its
    // own.
    lookColumn->setContentsMargins(0, 0, 0, 0);
    lookColumn->setSpacing(0);
    auto *sizeBox = new QWidget(look);
    auto *sizeColumn = new QVBoxLayout(sizeBox);
    sizeColumn->setContentsMargins(16, 14, 16, 12);
    sizeColumn->setSpacing(10);
    auto *sizeTitle = new QHBoxLayout;
    sizeTitle->setSpacing(10);
    sizeTitle->addWidget(themedIconLabel(
        QStringLiteral("format_size"), 20, [] { return withOpacity(currentTheme().onSurface(), 0.7); },
        sizeBox));
    sizeTitle->addWidget(new TextLabel(QStringLiteral("اندازه نوشته‌ها"), 14, 400, sizeBox),
                         1);
    sizeColumn->addLayout(sizeTitle);
    m_textSize = new SegmentedChoice(
        {{QStringLiteral("عادی"), {}}, {QStringLiteral("بزرگ"), {}}, {QStringLiteral("خیلی بزرگ"), {}}},
        false, sizeBox);
    m_textSize->setObjectName(QStringLiteral("textSizeChoice"));
    // The position indexes fontScaleChoices(), so that list must have an entry for each of the
    // three labels, in the same order.
    connect(m_textSize, &SegmentedChoice::chosen, this, [this](int i) {
        store().setSetting(QStringLiteral("ui.fontScale"), fontScaleText(fontScaleChoices()[i]));
    });
    sizeColumn->addWidget(m_textSize);
    lookColumn->addWidget(sizeBox);

    // Adds a divider and a row with a switch for one on/off setting. makeSwitchRow() hands the
    // switch back through out, so the connection here and the setObjectName() after each call have
    // to follow it. Capturing by reference works because this lambda runs only inside the
    // constructor.
    auto addSwitch = [&](const QString &icon, const QString &title, const QString &subtitle,
                         SwitchButton **out, const QString &key) {
        lookColumn->addWidget(makeDivider(look));
        QWidget *row = makeSwitchRow(title, subtitle, out, look, icon);
        row->setContentsMargins(16, 4, 16, 4);
        lookColumn->addWidget(row);
        // This handler outlives the call, so it takes copies of the key and of the switch pointer;
        // references to key or out would dangle by the time of a click.
        connect(*out, &SwitchButton::clicked, this, [this, key, sw = *out] {
            store().setSetting(key, sw->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        });
    };
    addSwitch(
        QStringLiteral("contrast"), QStringLiteral("کنتراست بالا"),
        QStringLiteral(
            "رنگ‌های پررنگ‌تر، کادر دور کارت‌ها و آیکون وضعیت کنار رنگ‌ها"),
        &m_contrast, QStringLiteral("ui.highContrast"));
    m_contrast->setObjectName(QStringLiteral("highContrastSwitch"));
    addSwitch(
        QStringLiteral("login"), QStringLiteral("ورود مستقیم به تنها ساختمان"),
        QStringLiteral(
            "وقتی فقط یک ساختمان دارید، اپ مستقیم آن را باز می‌کند"),
        &m_autoOpen, QStringLiteral("ui.autoOpenSingle"));
    m_autoOpen->setObjectName(QStringLiteral("autoOpenSwitch"));

    lookColumn->addWidget(makeDivider(look));
    auto *overdueRow = new QWidget(look);
    overdueRow->setObjectName(QStringLiteral("overdueRow"));
    auto *overdueLine = new QHBoxLayout(overdueRow);
    overdueLine->setContentsMargins(16, 8, 16, 8);
    overdueLine->setSpacing(12);
    overdueLine->addWidget(themedIconLabel(
        QStringLiteral("timer"), 20, [] { return withOpacity(currentTheme().onSurface(), 0.7); },
        overdueRow));
    auto *overdueTexts = new QVBoxLayout;
    overdueTexts->setSpacing(2);
    auto *overdueTitle = new TextLabel(QStringLiteral("آستانه بدهی معوق"), 14, 400, overdueRow);
    overdueTitle->setWordWrap(true);
    overdueTexts->addWidget(overdueTitle);
    auto *overdueSub = new TextLabel(
        QStringLiteral(
            "بدهی قدیمی‌تر از این تعداد روز در یادآوری‌ها می‌آید"),
        12, 400, overdueRow);
    overdueSub->setOpacity(0.6);
    overdueSub->setWordWrap(true);
    overdueTexts->addWidget(overdueSub);
    overdueLine->addLayout(overdueTexts, 1);
    m_overdue = new ChoiceBox(overdueRow);
    m_overdue->setObjectName(QStringLiteral("overdueChoice"));
    // Each entry shows the number in Persian digits but carries the plain integer as its data, so
    // 30 stands behind "۳۰ روز" and nothing has to be read back from the label.
    for (int days : overdueDayChoices())
        m_overdue->addItem(toPersianDigits(QString::number(days)) + QStringLiteral(" روز"), days);
    // activated reports a choice by the user, not a setCurrentIndex() from code, so refresh() can
    // set the box without writing the setting again.
    connect(m_overdue, &QComboBox::activated, this, [this](int i) {
        store().setSetting(QStringLiteral("ui.overdueDays"), QString::number(m_overdue->itemData(i).toInt()));
    });
    overdueLine->addWidget(m_overdue);
    lookColumn->addWidget(overdueRow);
    m_column->addWidget(look);

    // Custom categories.
    QPushButton *newCategory = headerButton(QStringLiteral("دسته جدید"), content);
    newCategory->setObjectName(QStringLiteral("newCategoryButton"));
    // The null pointer says that there is no category to edit; the rows made in
    // rebuildCategories() pass theirs.
    connect(newCategory, &QPushButton::clicked, this, [this] { showCategoryEditor(store(), nullptr); });
    m_column->addWidget(new SectionHeader(
        QStringLiteral("دسته‌بندی‌های سفارشی هزینه"), newCategory, content));
    // A host of its own gives the list a fixed place in the column: rebuildCategories() empties
    // only this inner layout, and the sections around it stay as they are.
    auto *categoriesHost = new QWidget(content);
    m_categories = new QVBoxLayout(categoriesHost);
    m_categories->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(categoriesHost);

    // Bank cards.
    QPushButton *newCard = headerButton(QStringLiteral("کارت جدید"), content);
    newCard->setObjectName(QStringLiteral("newCardButton"));
    connect(newCard, &QPushButton::clicked, this, [this] { showBankCardEditor(store()); });
    m_column->addWidget(
        new SectionHeader(QStringLiteral("کارت‌های بانکی مدیریت"), newCard, content));
    auto *cardsHost = new QWidget(content);
    m_cards = new QVBoxLayout(cardsHost);
    m_cards->setContentsMargins(0, 0, 0, 0);
    // The bank cards are separate tiles, so they need a gap here; the categories share a single
    // card.
    m_cards->setSpacing(10);
    m_column->addWidget(cardsHost);

    // Backup and moving the data: routine rows only.
    m_column->addWidget(new SectionHeader(
        QStringLiteral("پشتیبان‌گیری و انتقال داده"), nullptr, content));
    m_column->addWidget(rowsCard(QStringLiteral("dataCard"), makeDataEntryRows(this, store()), content));
    m_column->addSpacing(12);

    // Exit.
    QWidget *exitCard = makeCard(content);
    auto *exitColumn = new QVBoxLayout(exitCard);
    exitColumn->setContentsMargins(0, 4, 0, 4);
    auto *exitRow = new EntryRow(
        QStringLiteral("logout"), [] { return currentTheme().primary(); }, 0.10,
        QStringLiteral("خروج از برنامه"), {},
        [] {
            // The answer arrives through a callback, and exitApp() runs only when it is true.
            confirmExit([](bool leave) {
                if (leave)
                    exitApp();
            });
        },
        exitCard);
    exitRow->setObjectName(QStringLiteral("exitRow"));
    exitColumn->addWidget(exitRow);
    m_column->addWidget(exitCard);

    // The full wipe, apart from every routine row.
    m_column->addWidget(new SectionHeader(QStringLiteral("منطقه خطر"), nullptr, content));
    m_column->addWidget(rowsCard(QStringLiteral("dangerCard"), {makeWipeEntryRow(this, store())}, content));

    // About.
    m_column->addWidget(new SectionHeader(QStringLiteral("درباره"), nullptr, content));
    QWidget *about = makeCard(content);
    auto *aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(0, 0, 0, 4);
    aboutColumn->setSpacing(0);
    auto *product = new QWidget(about);
    auto *productRow = new QHBoxLayout(product);
    productRow->setContentsMargins(16, 16, 16, 16);
    productRow->setSpacing(12);
    productRow->addWidget(new Logo(product));
    auto *productTexts = new QVBoxLayout;
    productTexts->setSpacing(2);
    auto *name = new TextLabel(QStringLiteral("Ravelto"), 14, 700, product);
    name->setAlignment(startAlignment());
    productTexts->addWidget(name);
    auto *version = new TextLabel(
        QStringLiteral("نسخه ") + toPersianDigits(QStringLiteral("1.1.0")) +
            QStringLiteral(" — داده‌ها فقط روی دستگاه شما ذخیره می‌شود"),
        11.5, 400, product);
    version->setOpacity(0.55);
    version->setWordWrap(true);
    productTexts->addWidget(version);
    productRow->addLayout(productTexts, 1);
    aboutColumn->addWidget(product);
    aboutColumn->addWidget(makeDivider(about));
    auto *mail = new EntryRow(
        QStringLiteral("code"), [] { return currentTheme().primary(); }, 0.10,
        QStringLiteral("پشتیبانی و ارتباط با سازنده"), QStringLiteral(RAVELTO_SUPPORT_EMAIL),
        [this] { openSupportMail(); }, about);
    mail->setObjectName(QStringLiteral("supportMailRow"));
    mail->setSubtitleSize(kSupportAddressSize);
    // The row's own layout is open to its user: the margins are replaced and the mail icon is
    // appended after what the row already holds.
    mail->row()->setContentsMargins(16, 2, 16, 2);
    mail->row()->addWidget(themedIconLabel(
        QStringLiteral("mail"), 20, [] { return withOpacity(currentTheme().onSurface(), 0.6); }, mail));
    aboutColumn->addWidget(mail);
    m_column->addWidget(about);
    // Takes the spare height when the page is taller than its sections, so that the cards stay
    // together at the top.
    m_column->addStretch(1);
    // This has to stay last: refresh() dereferences the controls and both list layouts and finds
    // the two header buttons by object name, so all of them must exist by now.
    refreshNow();
}

// Gives a mailto link with the address as its path and a fixed subject. The query is passed
// already encoded, with %20 for the space, and StrictMode has it taken as it stands.
QUrl SettingsPage::supportMailLink()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // RAVELTO_SUPPORT_EMAIL has to expand to a plain string literal, since QStringLiteral takes
    // nothing else.
    url.setPath(QStringLiteral(RAVELTO_SUPPORT_EMAIL));
    url.setQuery(QStringLiteral("subject=Ravelto%20App"), QUrl::StrictMode);
    return url;
}

void SettingsPage::openSupportMail()
{
    // No mail application takes it: the address itself, with the offer to copy it.
    const QString address = QStringLiteral(RAVELTO_SUPPORT_EMAIL);
    // The link is for the mail application, the bare address for reading and copying. The last
    // group is the copy offer: its label, the text to copy and the confirmation.
    openLinkOrOfferCopy(this, supportMailLink(), address, address,
                        {QStringLiteral("کپی نشانی"), address, QStringLiteral("نشانی کپی شد.")});
}

// Moves the values from the store into the controls, the reverse of the handlers in the
// constructor. It can run again and again: the fixed controls are only set, and the two lists are
// emptied before they are filled.
void SettingsPage::refresh()
{
    const ThemeMode mode = themeModeSetting(&store());
    // Whatever is neither light nor dark falls to 0, the automatic segment.
    m_theme->setSelected(mode == ThemeMode::light ? 1 : mode == ThemeMode::dark ? 2 : 0);
    // The stored size; another value reads as the nearest offered one.
    const double scale = fontScale(&store());
    // indexOf() compares exactly, so the scale is first replaced by an offered one; a raw value
    // between two choices would give -1.
    m_textSize->setSelected(int(fontScaleChoices().indexOf(nearestFontScale(scale))));
    m_contrast->setChecked(highContrast(&store()));
    m_autoOpen->setChecked(store().autoOpenSingle());
    // A number of days that is not on offer gives -1, which leaves the box without a selection;
    // the stored value is not touched.
    m_overdue->setCurrentIndex(int(overdueDayChoices().indexOf(store().overdueDays())));
    // Both rebuilds must come before the Tab order is set, because they replace the widgets that
    // it has to run through.
    rebuildCategories();
    rebuildCards();
    // The rows made anew stand under their headers' buttons in the Tab order too.
    keepTabStopsInOrder({findChild<QWidget *>(QStringLiteral("newCategoryButton")),
                         m_categories->parentWidget(), findChild<QWidget *>(QStringLiteral("newCardButton")),
                         m_cards->parentWidget()});
}

// Replaces the whole content of the list with one new card, holding either a hint or a row for
// each category. No former row is reused, so labels and order follow the store's list.
void SettingsPage::rebuildCategories()
{
    clearLayout(m_categories);
    QWidget *host = m_categories->parentWidget();
    QWidget *card = makeCard(host);
    card->setObjectName(QStringLiteral("categoriesCard"));
    if (store().categories().isEmpty()) {
        hintCard(
            QStringLiteral(
                "علاوه بر دسته‌های پیش‌فرض (آب، برق، گاز، نظافت و…) دسته دلخواه با آیکون و رنگ خودتان "
                "بسازید؛ مثلاً «باغبانی» یا «دوربین مداربسته»."),
            card);
        m_categories->addWidget(card);
        // hintCard() has already given this card its layout; going on would try to install a
        // second one.
        return;
    }
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    bool first = true;
    for (const CustomCategory &c : store().categories()) {
        if (!first)
            column->addWidget(makeDivider(card));
        first = false;
        // The row's handler keeps this copy for as long as the row exists, and the editor gets a
        // pointer to that copy instead of one into the store's list.
        const CustomCategory category = c;
        // The icon name and colour are left empty because the box they would fill is taken out
        // again below.
        auto *row = new EntryRow(
            QString(), [] { return QColor(); }, 0, category.label, {},
            [this, category] { showCategoryEditor(store(), &category); }, card);
        // The category's own badge in place of the plain icon box.
        QLayoutItem *box = row->row()->takeAt(0);
        // takeAt() only detaches the item from the layout: without these deletes the widget would
        // stay on the row as a child and the item would leak. The widget goes first, as it is
        // reached through the item.
        delete box->widget();
        delete box;
        row->row()->insertWidget(0, new CategoryIcon(category.id, 40, row));
        row->row()->setContentsMargins(14, 2, 14, 2);
        row->row()->addWidget(themedIconLabel(
            QStringLiteral("edit"), 16, [] { return withOpacity(currentTheme().onSurface(), 0.45); }, row));
        column->addWidget(row);
    }
    m_categories->addWidget(card);
}

// Works like rebuildCategories(), but without a common card: each stored bank card gets its own
// tile directly in the layout. With none stored, a hint card stands in their place.
void SettingsPage::rebuildCards()
{
    clearLayout(m_cards);
    QWidget *host = m_cards->parentWidget();
    if (store().bankCards().isEmpty()) {
        QWidget *card = makeCard(host);
        card->setObjectName(QStringLiteral("cardsHint"));
        hintCard(
            QStringLiteral(
                "شماره کارت و نام حساب را ثبت کنید تا در پیامک سهم واحدها ارسال شود. می‌توانید چند کارت "
                "داشته باشید و یکی را پیش‌فرض کنید."),
            card);
        m_cards->addWidget(card);
        return;
    }
    for (const BankCard &c : store().bankCards())
        m_cards->addWidget(new BankCardTile(store(), c, host));
}

} // namespace ravelto::ui
