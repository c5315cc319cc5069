// What a screen reader finds in the main, playlist and equalizer windows:
// every control the user can work (buttons, bars, lists, fields) has a name
// and a role that says what it is, in the language of the windows.
#include "app/formequalizer.h"
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "playlistwindow/formplaylist.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/translation.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QHeaderView>
#include <QtTest>

#include <memory>

namespace {

// The shipped English file is copied into each test home, so the English rows check the real
// translations.
const QString ShippedEnglish = QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng");

// Roles that tell nothing of what a control does (a plain widget is a
// "Client", which screen readers call a filler).
bool EmptyRole(QAccessible::Role role) {
    // These roles describe containers or filler; a control reporting one gives a screen reader
    // nothing to announce about what it does.
    return role == QAccessible::NoRole || role == QAccessible::Client ||
           role == QAccessible::Pane || role == QAccessible::Grouping ||
           role == QAccessible::Whitespace || role == QAccessible::Separator;
}

// A control the user works: one that takes the focus or a click.
bool Interactive(const QWidget* w) {
    // The flat scrollbar and progress bar are matched by type, so they are checked whatever their
    // focus policy.
    return w->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const TFlatScrollbar*>(w) || qobject_cast<const TFlatProgressBar*>(w);
}

// One checked control: its path of object names from the window, its accessible name and role, and
// whether it offers a value interface.
struct TFound {
    QString path, name;
    QAccessible::Role role;
    bool hasValue;
};

// Walks the accessibility tree below the interface, bounded in depth.
void Walk(QAccessibleInterface* iface, const QString& path, QList<TFound>& found, int depth = 0) {
    // The depth cap of 30 stops the recursion even on an unexpectedly deep or looping tree.
    if (!iface || depth > 30)
        return;
    // Interfaces whose object is not a widget are not recorded themselves, but their children are
    // still walked.
    auto* w = qobject_cast<QWidget*>(iface->object());
    // A closed popup (a drop-down list's) is not on screen.
    if (w && w->isVisibleTo(w->window()) && w->window()->isVisible() && Interactive(w) &&
        !w->isWindow())
        found.append({path, iface->text(QAccessible::Name), iface->role(),
                      iface->valueInterface() != nullptr});
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // Each path segment is the object name, or the class name when none is set, so a failure
        // message points at the control.
        QString name = child && child->object() ? child->object()->objectName() : QString();
        if (name.isEmpty() && child && child->object())
            name = QString::fromLatin1(child->object()->metaObject()->className());
        Walk(child, path + QLatin1Char('/') + name, found, depth + 1);
    }
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    // Null audio and video outputs let the player in the main window start without sound or video
    // devices.
    void initTestCase() { qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null"); }
    void everyControlHasNameAndRole_data();
    void everyControlHasNameAndRole();
};

void TestAccessibility::everyControlHasNameAndRole_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QByteArray>("language");
    // Each window is checked with the built-in Italian and with the English file. "with its tags"
    // is the main window with its tag panel unfolded.
    for (const char* window :
         {"FormLorimel", "FormLorimel with its tags", "FormPlaylist", "FormEqualizer"}) {
        QTest::addRow("%s, Italian", window) << window << QByteArray("Italiano");
        QTest::addRow("%s, English", window) << window << QByteArray("English");
    }
}

void TestAccessibility::everyControlHasNameAndRole() {
    QFETCH(QString, window);
    QFETCH(QByteArray, language);
    TTestHome home;
    QFile lng(ShippedEnglish);
    QVERIFY(lng.open(QIODevice::ReadOnly));
    home.write("Langs/English.lng", lng.readAll());
    // The English row takes its language only from this stored setting; SetCurrentLanguage is
    // cleared just below.
    home.write("Config/Lorimel.ini", "[General]\nLanguage=" + language + "\n");
    TRecordingDialogsScope dialogs;
    // Cleared before the windows are built, so the previous row's language cannot leak into this
    // one.
    SetCurrentLanguage(QString());
    ResetMessageTable();

    {
        // The main window lives in this block, so it and the windows opened from it are gone
        // before the language is reset at the end.
        TFormLorimel main(QStringList{}, std::make_unique<TFakeVolume>(50));
        main.show();
        QWidget* form = &main;
        if (window.endsWith(QLatin1String("with its tags"))) {
            auto* roll = main.findChild<QAbstractButton*>(QStringLiteral("RollTags"));
            QVERIFY(roll);
            roll->click();
        }
        // The playlist and the equalizer are opened through the main window's own handlers, and
        // the form walked becomes that window.
        if (window == QLatin1String("FormPlaylist")) {
            main.ButtonPlaylistClick();
            form = main.FormPlaylist.data();
        }
        if (window == QLatin1String("FormEqualizer")) {
            main.PopupEqualizzatoreClick();
            form = main.FormEqualizer.data();
        }
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));

        QList<TFound> found;
        Walk(QAccessible::queryAccessibleInterface(form), form->objectName(), found);
        // More than five controls must be found, so a walk that misses the tree cannot pass with
        // nothing checked.
        QVERIFY(found.size() > 5);
        QStringList problems;
        QSet<QString> names;
        // All problems are gathered before failing, so one run lists every unnamed or role-less
        // control with its path.
        for (const TFound& f : found) {
            if (f.name.trimmed().isEmpty())
                problems << QStringLiteral("no name: ") + f.path;
            if (EmptyRole(f.role))
                problems << QStringLiteral("no meaningful role (%1): ").arg(int(f.role)) + f.path;
            names.insert(f.name);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        // The position and the volume are bars with a value to read and set.
        if (window.startsWith(QLatin1String("FormLorimel"))) {
            // Each bar must read as a slider whose value interface mirrors Position and Max.
            for (const char* bar : {"Posizione", "Volume"}) {
                auto* w = main.findChild<TFlatScrollbar*>(QLatin1String(bar));
                QVERIFY(w);
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
                QVERIFY(iface);
                QCOMPARE(iface->role(), QAccessible::Slider);
                QAccessibleValueInterface* value = iface->valueInterface();
                QVERIFY2(value, bar);
                QCOMPARE(value->currentValue().toInt(), w->Position());
                QCOMPARE(value->maximumValue().toInt(), w->Max());
                // Setting Min through the accessible value must move the bar itself.
                value->setCurrentValue(w->Min());
                QCOMPARE(w->Position(), w->Min());
            }
            // The names speak the window's language.
            const bool english = language == "English";
            auto nameOf = [&](const char* name) {
                auto* w = main.findChild<QWidget*>(QLatin1String(name));
                return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name)
                         : QString();
            };
            QCOMPARE(nameOf("ButtonPrev"), english ? QStringLiteral("Previous track")
                                                   : QStringLiteral("Traccia precedente"));
            // The tag boxes are made when the panel first unfolds.
            if (window.endsWith(QLatin1String("with its tags")))
                QCOMPARE(nameOf("TagTitolo"),
                         english ? QStringLiteral("Title") : QStringLiteral("Titolo"));
            else
                QVERIFY(!main.TagTitolo);

            // The title panel reads as the title playing, and follows it.
            auto* title = main.findChild<TFlatPanel*>(QStringLiteral("PannelloTitolo"));
            QVERIFY(title);
            QAccessibleInterface* titleFace = QAccessible::queryAccessibleInterface(title);
            QVERIFY(titleFace);
            QCOMPARE(titleFace->role(), QAccessible::StaticText);
            QCOMPARE(titleFace->text(QAccessible::Name), QStringLiteral("No Playback"));
            // The panel's name must follow a new title, read again through the same interface.
            main.ShowTitle(QStringLiteral("Canci\u00F3n - Artista"));
            QCOMPARE(titleFace->text(QAccessible::Name), QStringLiteral("Canci\u00F3n - Artista"));
        }
        // The playlist's column titles: a row the keyboard reaches, named,
        // each title a column header named by its text that a press sorts by.
        if (window == QLatin1String("FormPlaylist")) {
            const bool english = language == "English";
            auto* playlist = qobject_cast<TFormPlaylist*>(form);
            QVERIFY(playlist);
            QHeaderView* header = playlist->PlaylistView->Header();
            // Tab focus is needed so the keyboard can reach the header row.
            QVERIFY(header && header->focusPolicy() & Qt::TabFocus);
            QAccessibleInterface* row = QAccessible::queryAccessibleInterface(header);
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::Row);
            QCOMPARE(row->text(QAccessible::Name),
                     english ? QStringLiteral("Column titles")
                             : QStringLiteral("Titoli delle colonne"));
            QVERIFY(!row->text(QAccessible::Description).isEmpty());
            const QStringList titles =
                english ? QStringList{"Title", "Artist", "Album", "Length"}
                        : QStringList{"Titolo", "Artista", "Album", "Durata"};
            // One child per column, each a column header that knows its parent and index, with a
            // non-empty rect so it can be placed on screen.
            QCOMPARE(row->childCount(), int(titles.size()));
            for (int c = 0; c < titles.size(); ++c) {
                QAccessibleInterface* title = row->child(c);
                QVERIFY(title && title->isValid());
                QCOMPARE(title->role(), QAccessible::ColumnHeader);
                QCOMPARE(title->text(QAccessible::Name), titles.at(c));
                QCOMPARE(title->parent(), row);
                QCOMPARE(row->indexOfChild(title), c);
                QVERIFY(!title->rect().isEmpty());
            }
            // Pressing the second title through its action must show the sort indicator on section
            // 1.
            QAccessibleActionInterface* press = row->child(1)->actionInterface();
            QVERIFY(press);
            QVERIFY(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
            press->doAction(QAccessibleActionInterface::pressAction());
            QVERIFY(header->isSortIndicatorShown());
            QCOMPARE(header->sortIndicatorSection(), 1);
        }
    }
    // Reset after the windows are gone, so this row's language and Qt translations do not carry
    // into the next row.
    SetCurrentLanguage(QString());
    ResetMessageTable();
    ApplyQtTranslations(QString());
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
