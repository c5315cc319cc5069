// The owner-drawn menus: item sizes, colours with and without a scheme
// file, item pictures and the margin as drawn on screen.
#include "app/menustyle.h"
#include "appearance/colorscheme.h"
#include "common/testhome.h"
#include "toolkit/flatwidgets.h"

#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QtTest>

namespace {

// A scheme whose roles all differ, so a wrong role shows.
TColorScheme DistinctScheme() {
    // Each channel moves by a fixed step per role, so no two roles share a colour: role 0 is (20,
    // 200, 40), role 1 is (40, 185, 50) and role 2 is (60, 170, 60).
    TColorScheme s{};
    for (int i = 0; i < SchemeRoleCount; ++i)
        s[i] = RGBColor(20 + i * 20, 200 - i * 15, 40 + i * 10);
    return s;
}

// QColor built from a QRgb is opaque, so comparisons against scheme colours ignore the grabbed
// image's alpha.
QColor Pixel(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

} // namespace

// Each slot checks the owner-drawn menu style against the base style it wraps, or against the
// scheme and system colours it picks.
class TestMenuStyle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void measuring_data();
    void measuring();
    void measuredInMenu();
    void itemColours();
    void marginColours();
    void imageIndex_data();
    void imageIndex();
    void imageOfMenuItems();
    void imageList();
    void renderedMargin();
    void keyboardWalksSubmenus();

private:
    // Created anew in init and dropped in cleanup, so a scheme file written by one test is gone
    // before the next.
    std::unique_ptr<TTestHome> m_home;
};

void TestMenuStyle::init() {
    m_home = std::make_unique<TTestHome>();
    // An empty scheme counts as no scheme read yet, which marginColours depends on; resetting it
    // here stops DistinctScheme from leaking between tests.
    CurrentScheme() = TColorScheme{};
}

void TestMenuStyle::cleanup() {
    m_home.reset();
}

// growth is how much the owner-drawn style adds to the base style's size: 8 wider and 2 taller for
// text items, only 8 wider for separators.
void TestMenuStyle::measuring_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("growth");
    QTest::newRow("item") << int(QStyleOptionMenuItem::Normal) << "Play" << QSize(8, 2);
    QTest::newRow("long item") << int(QStyleOptionMenuItem::Normal) << "Visualizza nome traccia"
                               << QSize(8, 2);
    QTest::newRow("submenu") << int(QStyleOptionMenuItem::SubMenu) << "Tracce" << QSize(8, 2);
    QTest::newRow("separator not taller")
        << int(QStyleOptionMenuItem::Separator) << "" << QSize(8, 0);
}

void TestMenuStyle::measuring() {
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QSize, growth);
    QMenu menu;
    QStyleOptionMenuItem opt;
    opt.initFrom(&menu);
    opt.menuItemType = QStyleOptionMenuItem::MenuItemType(type);
    opt.text = text;
    opt.fontMetrics = menu.fontMetrics();
    // Both styles get the same contents size, so the difference isolates what the owner-drawn
    // style adds.
    const QSize contents(opt.fontMetrics.horizontalAdvance(text), opt.fontMetrics.height());
    const QSize own =
        MenuStyle()->baseStyle()->sizeFromContents(QStyle::CT_MenuItem, &opt, contents, &menu);
    // For example, if the base style gives 60x22 for a normal item, the owner-drawn one must give
    // 68x24.
    const QSize drawn = MenuStyle()->sizeFromContents(QStyle::CT_MenuItem, &opt, contents, &menu);
    QCOMPARE(drawn, own + growth);
}

void TestMenuStyle::measuredInMenu() {
    // The same items in a plain menu and in an owner-drawn one.
    auto fill = [](QMenu& m) {
        m.addAction(QStringLiteral("Play"));
        m.addSeparator();
        m.addAction(QStringLiteral("Aggiungi"));
    };
    QMenu plain;
    QMenu drawn;
    // The plain menu uses the wrapped base style, so it shows the sizes without the owner-drawn
    // additions.
    plain.setStyle(MenuStyle()->baseStyle());
    fill(plain);
    fill(drawn);
    MakeOwnerDrawn(&drawn);
    plain.adjustSize();
    drawn.adjustSize();
    const QList<QAction*> a = plain.actions();
    const QList<QAction*> b = drawn.actions();
    // Text items gain 2 pixels of height, the separator at index 1 none, matching the measuring
    // rows.
    QCOMPARE(drawn.actionGeometry(b[0]).height(), plain.actionGeometry(a[0]).height() + 2);
    QCOMPARE(drawn.actionGeometry(b[1]).height(), plain.actionGeometry(a[1]).height());
    QCOMPARE(drawn.actionGeometry(b[2]).height(), plain.actionGeometry(a[2]).height() + 2);
    QCOMPARE(drawn.actionGeometry(b[0]).width(), plain.actionGeometry(a[0]).width() + 8);
    // Items start right of the margin.
    QCOMPARE(drawn.actionGeometry(b[0]).left(), 1 + MenuMarginWidth);
}

// Item colours follow the scheme only while its file exists; otherwise they fall back to the fixed
// system colours, even with a distinct scheme loaded.
void TestMenuStyle::itemColours() {
    CurrentScheme() = DistinctScheme();
    const TMenuColors system{clBtnShadow, clBtnFace, clBtnHighlight, clBtnText};
    QCOMPARE(MenuItemColors(), system);

    // Only the file's presence matters here; its content is a single line.
    m_home->write(QStringLiteral("CurrentColor.clr"), QByteArray("Face=0\n"));
    const TColorScheme& s = CurrentScheme();
    const TMenuColors scheme{s[srButtonBorder], s[srButtonFace], s[srButtonFocus], s[srTextFont]};
    QCOMPARE(MenuItemColors(), scheme);

    // Removing the file just written brings back the system colours in the same run.
    QVERIFY(QFile::remove(CurrentSchemePath()));
    QCOMPARE(MenuItemColors(), system);
}

void TestMenuStyle::marginColours() {
    // Always the scheme in force, file or not.
    CurrentScheme() = DistinctScheme();
    const TColorScheme& s = CurrentScheme();
    // The margin colours are border, face and button face, taken from the scheme in force whether
    // or not the file exists.
    const TMenuMarginColors scheme{s[srButtonBorder], s[srFace], s[srButtonFace]};
    QCOMPARE(MenuMarginColors(), scheme);
    m_home->write(QStringLiteral("CurrentColor.clr"), QByteArray("Face=0\n"));
    QCOMPARE(MenuMarginColors(), scheme);
    // No scheme read yet: the default scheme's system colours, not black.
    CurrentScheme() = TColorScheme{};
    const TMenuMarginColors defaults{SchemeDefaults[srButtonBorder], SchemeDefaults[srFace],
                                     SchemeDefaults[srButtonFace]};
    QCOMPARE(MenuMarginColors(), defaults);
}

// Rules the rows trace: under the playlist always gives 13; otherwise checked gives 11; otherwise
// the tag is returned as is, so -1 stays -1 and 14 becomes -1. For example, checked with tag 4
// gives 11.
void TestMenuStyle::imageIndex_data() {
    QTest::addColumn<bool>("underPlaylist");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("image");
    QTest::newRow("play") << false << false << 0 << 0;
    QTest::newRow("exit") << false << false << 7 << 7;
    QTest::newRow("playlist item") << false << false << 13 << 13;
    QTest::newRow("current track") << false << false << 3 << 3;
    QTest::newRow("volume item") << false << false << -1 << -1;
    QTest::newRow("checked volume item") << false << true << -1 << 11;
    QTest::newRow("checked wins over tag") << false << true << 4 << 11;
    QTest::newRow("recent playlist") << true << false << -1 << 13;
    QTest::newRow("under playlist wins over checked") << true << true << 2 << 13;
    QTest::newRow("unknown tag") << false << false << 14 << -1;
}

void TestMenuStyle::imageIndex() {
    QFETCH(bool, underPlaylist);
    QFETCH(bool, checked);
    QFETCH(int, tag);
    QFETCH(int, image);
    QCOMPARE(MenuItemImageIndex(underPlaylist, checked, tag), image);
}

// MenuItemImage works out the inputs of MenuItemImageIndex from the live menu: where the item
// sits, whether it is checked, and its tag.
void TestMenuStyle::imageOfMenuItems() {
    QMenu menu;
    auto item = [&menu](const QString& caption, int tag) {
        auto* a = new TMenuItem(&menu);
        a->setCaption(caption);
        a->setTag(tag);
        menu.addAction(a);
        return a;
    };
    TMenuItem* stop = item(QStringLiteral("Stop"), MenuImageStop);
    TMenuItem* volume = item(QStringLiteral("Volume"), MenuImageVolume);
    TMenuItem* playlist = item(QStringLiteral("Playlist"), MenuImagePlaylist);
    QMenu volumes;
    volume->setMenu(&volumes);
    // An untagged checkable item in the volume submenu has no picture until it is checked.
    TMenuItem* eighty = new TMenuItem(&volumes);
    eighty->setTag(-1);
    eighty->setCheckable(true);
    volumes.addAction(eighty);
    QMenu recent;
    playlist->setMenu(&recent);
    // A plain QAction with no tag still gets the playlist picture, because its menu is the
    // playlist item's submenu.
    QAction* file = recent.addAction(QStringLiteral("/music/list.lpl"));
    // A plain QAction in the top menu gets no picture.
    QAction* plain = menu.addAction(QStringLiteral("plain"));

    QCOMPARE(MenuItemImage(&menu, stop), int(MenuImageStop));
    QCOMPARE(MenuItemImage(&volumes, eighty), int(MenuImageNone));
    eighty->setChecked(true);
    QCOMPARE(MenuItemImage(&volumes, eighty), int(MenuImageRecorder));
    QCOMPARE(MenuItemImage(&recent, file), int(MenuImagePlaylist));
    QCOMPARE(MenuItemImage(&menu, plain), int(MenuImageNone));
}

void TestMenuStyle::imageList() {
    // Every valid index must give a square pixmap of MenuImageSize.
    for (int i = 0; i < MenuImageCount; ++i) {
        const QPixmap image = MenuImage(i);
        QCOMPARE(image.size(), QSize(MenuImageSize, MenuImageSize));
        QVERIFY2(image.toImage() != QImage(12, 12, image.toImage().format()),
                 qPrintable(QString::number(i)));
    }
    // Indices on either side of the range give null pixmaps instead of failing.
    QVERIFY(MenuImage(-1).isNull());
    QVERIFY(MenuImage(MenuImageCount).isNull());
}

void TestMenuStyle::renderedMargin() {
    // With the scheme file present, item frames and fills come from the scheme, as itemColours
    // shows.
    m_home->write(QStringLiteral("CurrentColor.clr"), QByteArray("Face=0\n"));
    CurrentScheme() = DistinctScheme();
    const TColorScheme& s = CurrentScheme();
    QMenu menu;
    for (const char* caption :
         {"Tracce", "Playlist", "-", "Play", "Prev", "Next", "Pause", "Stop"}) {
        if (QByteArray(caption) == "-")
            menu.addSeparator();
        else
            menu.addAction(QString::fromLatin1(caption));
    }
    MakeOwnerDrawn(&menu);
    // The menu is really popped up so the grab shows what is painted on screen.
    menu.popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage image = menu.grab().toImage();
    menu.hide();
    // Equal sizes mean image pixels map one to one onto menu coordinates.
    QCOMPARE(image.size(), menu.size());

    // Here the margin starts at x = 1 and is MenuMarginWidth wide.
    const QRect m = MenuMarginRect(menu.size(), 1);
    QCOMPARE(m.left(), 1);
    QCOMPARE(m.width(), MenuMarginWidth);
    // Five pixels in keeps the samples clear of the outer fill column on the left and the groove
    // on the right.
    const int x = m.left() + 5;
    // The fill shows around the gradient.
    QCOMPARE(Pixel(image, m.left(), m.center().y()), ToQColor(s[srButtonBorder]));
    // The top row of the margin is still the fill, so the gradient starts one row lower.
    QCOMPARE(Pixel(image, x, m.top()), ToQColor(s[srButtonBorder]));
    // Gradient: "ButtonFace" at the top, "Face" at the bottom, in between
    // something of both.
    QCOMPARE(Pixel(image, x, m.top() + 1), ToQColor(s[srButtonFace]));
    QCOMPARE(Pixel(image, m.right() - 5, m.top() + 1), ToQColor(s[srButtonFace]));
    QCOMPARE(Pixel(image, x, m.bottom() - 1), ToQColor(s[srFace]));
    const QColor middle = Pixel(image, x, m.center().y());
    // A pixel halfway down must be a blend, not either end colour.
    QVERIFY(middle != ToQColor(s[srFace]) && middle != ToQColor(s[srButtonFace]));
    // The groove: shadow, then highlight.
    QCOMPARE(Pixel(image, m.right() - 2, m.center().y()), ToQColor(clBtnShadow));
    QCOMPARE(Pixel(image, m.right() - 1, m.center().y()), ToQColor(clBtnHighlight));
    // An item: the scheme's frame around its normal fill.
    const QRect play = menu.actionGeometry(menu.actions().at(3));
    QCOMPARE(Pixel(image, play.right() - 1, play.center().y()), ToQColor(s[srButtonBorder]));
    QCOMPARE(Pixel(image, play.right() - 2, play.center().y()), ToQColor(s[srButtonFace]));
}

void TestMenuStyle::keyboardWalksSubmenus() {
    // Right and Return open the submenu of the current item; Esc and Left
    // close one level, not the whole menu.
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QMenu menu(&owner);
    auto item = [](QMenu* in, const QString& caption, int tag) {
        auto* a = new TMenuItem(in);
        a->setCaption(caption);
        a->setTag(tag);
        in->addAction(a);
        return a;
    };
    item(&menu, QStringLiteral("Play"), MenuImagePlay);
    TMenuItem* volume = item(&menu, QStringLiteral("Volume"), MenuImageVolume);
    // Parented to owner, because setMenu does not make the action own the submenu.
    auto* volumes = new QMenu(&owner);
    volume->setMenu(volumes);
    item(volumes, QStringLiteral("100%"), MenuImageNone);
    item(volumes, QStringLiteral("80%"), MenuImageNone);
    item(&menu, QStringLiteral("Stop"), MenuImageStop);
    MakeOwnerDrawn(&menu);

    struct TStep {
        Qt::Key key;
        bool menuOpen;
        bool submenuOpen;
    };
    // After the first Down the highlight is on Play and after the second on Volume; each later
    // step that leaves only the main menu open must keep Volume current, and the final Escape
    // closes everything.
    const TStep walk[] = {
        {Qt::Key_Down, true, false},    {Qt::Key_Down, true, false},
        {Qt::Key_Right, true, true},    {Qt::Key_Escape, true, false},
        {Qt::Key_Return, true, true},   {Qt::Key_Left, true, false},
        {Qt::Key_Right, true, true},    {Qt::Key_Escape, true, false},
        {Qt::Key_Escape, false, false},
    };
    menu.popup(owner.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    int step = 0;
    for (const TStep& s : walk) {
        // Keys go to the topmost popup, which is the submenu while it is open, so Escape and Left
        // act on that level.
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY2(popup, qPrintable(QString::number(step)));
        QTest::keyClick(popup, s.key);
        // The check polls for up to 2000 ms, because the submenu can show or hide after the key
        // click returns.
        QTRY_COMPARE_WITH_TIMEOUT(volumes->isVisible(), s.submenuOpen, 2000);
        QCOMPARE(menu.isVisible(), s.menuOpen);
        // A submenu opened from the keyboard must start on its first item.
        if (s.submenuOpen)
            QCOMPARE(volumes->activeAction(), volumes->actions().first());
        else if (s.menuOpen && step > 0)
            QCOMPARE(menu.activeAction(), static_cast<QAction*>(volume));
        ++step;
    }
}

QTEST_MAIN(TestMenuStyle)
#include "test_menustyle.moc"
