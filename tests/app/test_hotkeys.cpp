// The main window's global hotkeys: the "HotKeys" table becomes named
// components (and nothing for keys without a shortcut), registering again
// replaces them, and each component's name picks its action, run on the real
// engine without sound. On a real X server the keys work while another
// program has the focus: the play key pauses and resumes, ESC ends full
// screen and otherwise reaches that program.
#include "app/formlorimel.h"
#include "common/appfakes.h"
#include "common/mediagen.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "platform/hotkeys.h"
#include "platform/otherx11client.h"
#include "support/configurazione.h"
#include "support/supportlanguage.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The table's components of a main window, in creation order, as
// "name:shortcut".
QStringList TableComponents(TFormLorimel& form) {
    QStringList names;
    for (THotKey* hotKey : form.findChildren<THotKey*>(Qt::FindDirectChildrenOnly))
        if (hotKey != form.EscapeHotKey)
            names.append(hotKey->objectName() + QLatin1Char(':') +
                         hotKey->ShortCut().toString(QKeySequence::PortableText));
    return names;
}

// Counts the presses of S that reach it.
class TKeyTarget : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_S)
            ++presses;
        QWidget::keyPressEvent(e);
    }
};

enum TState { Stopped, Playing, Paused };

} // namespace

class TestHotKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registerHotKeys_data();
    void registerHotKeys();
    void registerAgainReplacesComponents();
    void tableEscapeIsNotCaught();
    void playerHotKey_data();
    void playerHotKey();
    void appKeysLeaveTypingAndDialogsAlone_data();
    void appKeysLeaveTypingAndDialogsAlone();

    // Runs under a real X server (the xvfb registration).
    void keysFromAnotherProgram();

private:
    std::unique_ptr<TFormLorimel> Form();
    // Shown, with the engine made, the playlist set and index 0 current.
    std::unique_ptr<TFormLorimel> FormWithEngine(const QStringList& entries);
    static TState StateOf(const TFormLorimel& form);

    std::unique_ptr<TTestHome> m_home;
    QTemporaryDir m_media;
    QStringList m_tracks; // 30 s each, a WAV and an MP3
    QString m_avi;
};

void TestHotKeys::initTestCase() {
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    QVERIFY(m_media.isValid());
    m_tracks = {m_media.filePath(QStringLiteral("one.wav")),
                m_media.filePath(QStringLiteral("two.mp3"))};
    QVERIFY(WriteSineWav(m_tracks[0], 30.0, 8000, 1));
    QVERIFY(WriteSineMp3(m_tracks[1], 30.0, 16));
    m_avi = m_media.filePath(QStringLiteral("clip.avi"));
    QVERIFY(WriteTestAvi(m_avi, 64, 48, 300, 10));
}

void TestHotKeys::init() {
    m_home = std::make_unique<TTestHome>();
    SetCurrentLanguage(QString());
}

void TestHotKeys::cleanup() {
    m_home.reset();
}

std::unique_ptr<TFormLorimel> TestHotKeys::Form() {
    return std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>(50));
}

std::unique_ptr<TFormLorimel> TestHotKeys::FormWithEngine(const QStringList& entries) {
    auto form = Form();
    form->CreateEngine(QStringLiteral("Default"));
    form->EngineCreated = true;
    form->show();
    form->Controller.Playlist.Entries = entries;
    form->Controller.Playlist.CurrentIndex = 0;
    return form;
}

TState TestHotKeys::StateOf(const TFormLorimel& form) {
    if (!form.Controller.EngineActive())
        return Stopped;
    return form.Controller.EnginePlaying() ? Playing : Paused;
}

void TestHotKeys::registerHotKeys_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("components");
    QTest::newRow("shortcut and none")
        << QByteArray("[HotKeys]\nPlay=Ctrl+Alt+P\nStop=Bogus\n")
        << QStringList{"Play=Ctrl+Alt+P", "Stop="} << QStringList{"HK_Play:Ctrl+Alt+P"};
    QTest::newRow("empty value means none")
        << QByteArray("[HotKeys]\nNext=\n") << QStringList{"Next="} << QStringList{};
    QTest::newRow("file order")
        << QByteArray("[HotKeys]\nStop=Ctrl+Alt+S\nPrevious=Shift+F5\nPlay=Ctrl+Alt+P\n")
        << QStringList{"Stop=Ctrl+Alt+S", "Previous=Shift+F5", "Play=Ctrl+Alt+P"}
        << QStringList{"HK_Stop:Ctrl+Alt+S", "HK_Previous:Shift+F5", "HK_Play:Ctrl+Alt+P"};
    // Only the exact sentinel means no shortcut; any other text that names
    // no key gives a component without one, silently.
    QTest::newRow("sentinel is exact") << QByteArray("[HotKeys]\nPlay=bogus\n")
                                       << QStringList{"Play=bogus"} << QStringList{"HK_Play:"};
    QTest::newRow("text naming no key") << QByteArray("[HotKeys]\nPause=Hyper+Q\n")
                                        << QStringList{"Pause=Hyper+Q"} << QStringList{"HK_Pause:"};
    // A key without Ctrl, Alt or the logo key would be taken from every
    // program: such a stored shortcut stays listed but is not caught.
    // Function and media keys alone are caught.
    QTest::newRow("keys every program needs")
        << QByteArray("[HotKeys]\nPlay=P\nStop=Space\nNext=Shift+N\nPause=Meta+P\n"
                      "Previous=Media Previous\nMute=F8\n")
        << QStringList{"Play=P",
                       "Stop=Space",
                       "Next=Shift+N",
                       "Pause=Meta+P",
                       "Previous=Media Previous",
                       "Mute=F8"}
        << QStringList{
               "HK_Play:",  "HK_Stop:", "HK_Next:", "HK_Pause:Meta+P", "HK_Previous:Media Previous",
               "HK_Mute:F8"};
    // Without any key the five actions are offered, none with a shortcut.
    const QStringList offered{"Play=", "Pause=", "Stop=", "Next=", "Previous="};
    QTest::newRow("missing section")
        << QByteArray("[General]\nRepeat=TRUE\n") << offered << QStringList{};
    QTest::newRow("empty section") << QByteArray("[HotKeys]\n") << offered << QStringList{};
    QTest::newRow("no settings file") << QByteArray() << offered << QStringList{};
}

void TestHotKeys::registerHotKeys() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, list);
    QFETCH(QStringList, components);
    if (!ini.isEmpty())
        m_home->write(QStringLiteral("Config/Lorimel.ini"), ini);
    TRecordingDialogsScope dialogs;
    auto form = Form();
    QCOMPARE(form->HotKeyList, list);
    QCOMPARE(TableComponents(*form), components);
    for (THotKey* hotKey : form->findChildren<THotKey*>(Qt::FindDirectChildrenOnly))
        QVERIFY(hotKey->Enabled());
    QCOMPARE(dialogs->Calls(), QStringList());
}

void TestHotKeys::registerAgainReplacesComponents() {
    m_home->write(QStringLiteral("Config/Lorimel.ini"),
                  "[HotKeys]\nPlay=Ctrl+Alt+P\nStop=Ctrl+Alt+S\nESC=Ctrl+Alt+E\n");
    auto form = Form();
    form->EnableEscapeHotKey(true);
    const QPointer<THotKey> escape = form->EscapeHotKey;
    const QPointer<THotKey> oldPlay = form->findChild<THotKey*>(QStringLiteral("HK_Play"));
    QVERIFY(oldPlay);
    TKeyTarget target;
    target.show();
    // The offscreen backend catches the keys in the player's own windows.
    QTest::keyClick(&target, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(target.presses, 0);

    ConfigWriteString(QStringLiteral("HotKeys"), QStringLiteral("Stop"), QStringLiteral("Bogus"));
    ConfigWriteString(QStringLiteral("HotKeys"), QStringLiteral("Next"),
                      QStringLiteral("Ctrl+Alt+N"));
    form->RegisterHotKeys();

    QVERIFY(!oldPlay);
    QCOMPARE(form->HotKeyList,
             (QStringList{"Play=Ctrl+Alt+P", "Stop=", "ESC=Ctrl+Alt+E", "Next=Ctrl+Alt+N"}));
    QCOMPARE(TableComponents(*form),
             (QStringList{"HK_Play:Ctrl+Alt+P", "HK_ESC:Ctrl+Alt+E", "HK_Next:Ctrl+Alt+N"}));
    // The full-screen ESC key is not the table's, even with a table key
    // of the same name.
    QVERIFY(escape && escape == form->EscapeHotKey);
    QVERIFY(escape->Enabled());
    QCOMPARE(escape->ShortCut(), QKeySequence(Qt::Key_Escape));
    // The released shortcut reaches the focused window again.
    QTest::keyClick(&target, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(target.presses, 1);
    // A table that lost every key leaves no component behind.
    ConfigWriteString(QStringLiteral("HotKeys"), QStringLiteral("Play"), QStringLiteral("Bogus"));
    ConfigWriteString(QStringLiteral("HotKeys"), QStringLiteral("ESC"), QStringLiteral("Bogus"));
    ConfigWriteString(QStringLiteral("HotKeys"), QStringLiteral("Next"), QStringLiteral("Bogus"));
    form->RegisterHotKeys();
    QCOMPARE(TableComponents(*form), QStringList());
    QVERIFY(escape);
}

void TestHotKeys::tableEscapeIsNotCaught() {
    // ESC alone in the table would be taken from every program: the table
    // does not catch it, and only full screen does, while it is on.
    m_home->write(QStringLiteral("Config/Lorimel.ini"), "[HotKeys]\nStop=Esc\n");
    auto form = Form();
    THotKey* stop = form->findChild<THotKey*>(QStringLiteral("HK_Stop"));
    QVERIFY(stop);
    QVERIFY(stop->ShortCut().isEmpty());
    QCOMPARE(form->HotKeyList, QStringList{"Stop=Esc"});
    form->EnableEscapeHotKey(true);
    QSignalSpy stopped(stop, &THotKey::hotKey);
    QSignalSpy escaped(form->EscapeHotKey, &THotKey::hotKey);
    TKeyTarget target;
    target.show();
    QTest::keyClick(&target, Qt::Key_Escape);
    QCOMPARE(escaped.count(), 1);
    form->EnableEscapeHotKey(false);
    QTest::keyClick(&target, Qt::Key_Escape);
    QCOMPARE(escaped.count(), 1);
    QCOMPARE(stopped.count(), 0);
}

void TestHotKeys::playerHotKey_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("before");
    QTest::addColumn<uint>("index");
    QTest::addColumn<int>("after");
    QTest::addColumn<uint>("indexAfter");
    QTest::newRow("play when stopped plays")
        << "HK_Play" << int(Stopped) << 0u << int(Playing) << 0u;
    QTest::newRow("play while playing pauses")
        << "HK_Play" << int(Playing) << 0u << int(Paused) << 0u;
    QTest::newRow("play while paused resumes")
        << "HK_Play" << int(Paused) << 0u << int(Playing) << 0u;
    QTest::newRow("pause") << "HK_Pause" << int(Playing) << 0u << int(Paused) << 0u;
    QTest::newRow("pause while paused resumes")
        << "HK_Pause" << int(Paused) << 0u << int(Playing) << 0u;
    QTest::newRow("stop") << "HK_Stop" << int(Playing) << 0u << int(Stopped) << 0u;
    QTest::newRow("next") << "HK_Next" << int(Playing) << 0u << int(Playing) << 1u;
    QTest::newRow("previous") << "HK_Previous" << int(Playing) << 1u << int(Playing) << 0u;
    QTest::newRow("any case") << "HK_nExT" << int(Playing) << 0u << int(Playing) << 1u;
    QTest::newRow("text after the first underscore")
        << "X_STOP_" << int(Playing) << 0u << int(Playing) << 0u;
    QTest::newRow("unknown action") << "HK_Rewind" << int(Playing) << 0u << int(Playing) << 0u;
    QTest::newRow("no underscore") << "Play" << int(Stopped) << 0u << int(Stopped) << 0u;
    QTest::newRow("ESC outside full screen")
        << "HK_ESC" << int(Playing) << 0u << int(Playing) << 0u;
}

void TestHotKeys::playerHotKey() {
    QFETCH(QString, name);
    QFETCH(int, before);
    QFETCH(uint, index);
    QFETCH(int, after);
    QFETCH(uint, indexAfter);
    auto form = FormWithEngine(m_tracks);
    form->Controller.Playlist.CurrentIndex = index;
    if (before != Stopped) {
        form->Controller.PlayFromCurrent();
        QVERIFY(WaitFor([&] { return StateOf(*form) == Playing; }));
    }
    if (before == Paused) {
        form->Controller.PauseClick();
        QVERIFY(WaitFor([&] { return StateOf(*form) == Paused; }));
    }
    TAppKeyHotKeyBackend backend;
    THotKey hotKey(backend);
    hotKey.setObjectName(name);

    form->PlayerHotKey(&hotKey);
    QVERIFY(WaitFor([&] { return StateOf(*form) == after; }));
    QCOMPARE(form->Controller.Playlist.CurrentIndex, indexAfter);
    QVERIFY(!form->Controller.FullScreen);
}

void TestHotKeys::keysFromAnotherProgram() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs a real X server (the xvfb registration runs it)");
    m_home->write(QStringLiteral("Config/Lorimel.ini"), "[HotKeys]\nPlay=Ctrl+Alt+P\n");
    auto form = FormWithEngine({m_tracks[1], m_avi});
    form->Controller.PlayFromCurrent();
    QVERIFY(WaitFor([&] { return StateOf(*form) == Playing; }));
    TOtherX11Client other;
    QVERIFY(other.ok());
    QVERIFY(WaitFor([&] { return other.Focus(); }));

    // The play key pauses the track, and resumes it.
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+p")));
    QVERIFY(WaitFor([&] { return StateOf(*form) == Paused; }));
    QVERIFY(form->Controller.Paused);
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+p")));
    QVERIFY(WaitFor([&] { return StateOf(*form) == Playing; }));
    QVERIFY(!form->Controller.Paused);
    QVERIFY(other.HasFocus());

    // ESC ends full screen while another program has the focus.
    form->Controller.NextClick();
    QVERIFY(WaitFor([&] { return form->FormVideo->isVisible(); }));
    form->ToggleFullScreen();
    QVERIFY(form->Controller.FullScreen);
    QVERIFY(WaitFor([&] { return other.Focus(); }));
    QVERIFY(PressKeys(QStringLiteral("Escape")));
    QVERIFY(WaitFor([&] { return !form->Controller.FullScreen; }));
    QVERIFY(!form->FullScreenTimer->isActive());

    // Outside full screen ESC is the focused program's.
    QVERIFY(WaitFor([&] { return other.Focus(); }));
    other.Drain();
    QVERIFY(PressKeys(QStringLiteral("Escape")));
    QVERIFY(other.WaitKeyPress(QKeySequence(Qt::Key_Escape)));
    QVERIFY(!form->Controller.FullScreen);

    // A key another program holds stays with it: the table still lists it,
    // nothing is said, and pressing it does not reach the player.
    const QKeySequence held(Qt::ControlModifier | Qt::AltModifier | Qt::Key_S);
    QVERIFY(other.GrabAllLocks(held));
    TRecordingDialogsScope dialogs;
    ConfigWriteString(QStringLiteral("HotKeys"), QStringLiteral("Stop"),
                      QStringLiteral("Ctrl+Alt+S"));
    form->RegisterHotKeys();
    QCOMPARE(form->HotKeyList, (QStringList{"Play=Ctrl+Alt+P", "Stop=Ctrl+Alt+S"}));
    QCOMPARE(dialogs->Calls(), QStringList());
    const TState before = StateOf(*form);
    QVERIFY(WaitFor([&] { return other.Focus(); }));
    other.Drain();
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+s")));
    // The press goes to the program that holds the key; had it reached the
    // player, Stop would have run by now.
    QTest::qWait(300);
    QCOMPARE(StateOf(*form), before);
    other.UngrabAll();

    // A letter alone, stored by hand, is not grabbed: typing it in another
    // program reaches that program and leaves the player alone.
    ConfigWriteString(QStringLiteral("HotKeys"), QStringLiteral("Stop"), QStringLiteral("S"));
    form->RegisterHotKeys();
    QVERIFY(WaitFor([&] { return other.Focus(); }));
    other.Drain();
    QVERIFY(PressKeys(QStringLiteral("s")));
    QVERIFY(other.WaitKeyPress(QKeySequence(Qt::Key_S)));
    QCOMPARE(StateOf(*form), before);
}

void TestHotKeys::appKeysLeaveTypingAndDialogsAlone_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("fires");
    const int none = Qt::NoModifier;
    const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    QTest::newRow("plain window") << "window" << none << true;
    QTest::newRow("edit box types the letter") << "edit" << none << false;
    QTest::newRow("edit box, with Ctrl+Alt") << "edit" << ctrlAlt << true;
    QTest::newRow("modal dialog keeps the key") << "dialog" << ctrlAlt << false;
}

void TestHotKeys::appKeysLeaveTypingAndDialogsAlone() {
    // Without a desktop-wide grab, a player key must not take a letter from
    // an edit box or a key from a dialog such as the options window.
    QFETCH(QString, where);
    QFETCH(int, modifiers);
    QFETCH(bool, fires);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    TAppKeyHotKeyBackend backend;
    QVERIFY(backend.Register(QKeySequence(QKeyCombination(mods, Qt::Key_P))));
    QSignalSpy fired(&backend, &IHotKeyBackend::triggered);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* plain = new TKeyTarget;
    layout->addWidget(edit);
    layout->addWidget(plain);
    plain->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, kWaitMs));
    QDialog dialog(&window);
    QWidget* target = plain;
    if (where == QLatin1String("edit")) {
        edit->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusObject(), static_cast<QObject*>(edit),
                                  5000);
        target = edit;
    } else if (where == QLatin1String("dialog")) {
        dialog.setModal(true);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::modalWindow() != nullptr, 5000);
        target = &dialog;
    } else {
        plain->setFocus();
    }
    QTest::keyClick(target, Qt::Key_P, mods);
    QCOMPARE(fired.count(), fires ? 1 : 0);
    if (where == QLatin1String("edit"))
        QCOMPARE(edit->text(), fires ? QString() : QStringLiteral("p"));
}

QTEST_MAIN(TestHotKeys)
#include "test_hotkeys.moc"
