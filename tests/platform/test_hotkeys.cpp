// System-wide hotkeys on a real X server: a registered key fires while
// another program's window has the keyboard focus, whatever the NumLock and
// CapsLock state; a key another program holds stays with it, silently; a key
// let go of reaches the focused program again.
#include "otherx11client.h"
#include "platform/hotkeys.h"
#include "platform/x11hotkeys.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Upper bound for each QTRY wait after an xdotool press; the wait ends early once the count
// matches, so it only costs time when a key never arrives.
constexpr int kWaitMs = 10000;

// Global because a Qt message handler is a plain function with no place for context;
// TMessageCapture clears it when it starts.
QStringList g_messages;

// Type and context are dropped, so a debug line counts the same as a warning: any output at all
// makes the capture non-empty.
void CollectMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages.append(text);
}

// Collects every Qt message logged during its lifetime.
class TMessageCapture {
public:
    // Keeps the handler it replaces so the destructor can put it back, and clears the list so
    // messages from earlier tests are not counted.
    TMessageCapture() : m_previous(qInstallMessageHandler(CollectMessage)) { g_messages.clear(); }
    // Restores the earlier handler, so output after the capture goes where it went before.
    ~TMessageCapture() { qInstallMessageHandler(m_previous); }
    TMessageCapture(const TMessageCapture&) = delete;
    TMessageCapture& operator=(const TMessageCapture&) = delete;
    // Returns a copy, holding only what was logged since this capture was built.
    QStringList messages() const { return g_messages; }

private:
    QtMessageHandler m_previous;
};

// PortableText so that "Ctrl+Alt+P" parses with the English names whatever the locale.
QKeySequence Key(const char* text) {
    return QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
}

} // namespace

// init gives each test a new backend and a new other client with the focus; cleanup destroys them
// in that order.
class TestHotKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void x11Key_data();
    void x11Key();
    void hotKeyFromText_data();
    void hotKeyFromText();

    void firesWhileAnotherProgramHasFocus_data();
    void firesWhileAnotherProgramHasFocus();
    void keyHeldElsewhereStaysUnregistered_data();
    void keyHeldElsewhereStaysUnregistered();
    void unregisterHandsTheKeyBack();

private:
    // Made anew in init; unregisterHandsTheKeyBack resets it itself, and cleanup's reset of the
    // empty pointer then does nothing.
    std::unique_ptr<IHotKeyBackend> m_backend;
    std::unique_ptr<TOtherX11Client> m_other;
};

// The tests need the xcb platform; under any other the whole case fails here.
void TestHotKeys::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestHotKeys::init() {
    // Fails the test, rather than passing vacuously, if the factory returned some other backend.
    m_backend.reset(MakeHotKeyBackend(nullptr));
    QVERIFY(dynamic_cast<TX11HotKeyBackend*>(m_backend.get()));
    m_other = std::make_unique<TOtherX11Client>();
    QVERIFY(m_other->ok());
    // Presses that no grab catches go to this window, which WaitKeyPress can then see.
    QVERIFY(m_other->Focus());
    // Drops events already queued, such as the notice of the window's own mapping.
    m_other->Drain();
}

void TestHotKeys::cleanup() {
    m_backend.reset();
    m_other.reset();
}

void TestHotKeys::x11Key_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<uint>("modifiers");
    // Shift 1, Control 4, Mod1 (Alt) 8, Mod4 (Meta) 64
    QTest::newRow("ctrl+alt letter") << "Ctrl+Alt+P" << true << 0x70u << 12u;
    QTest::newRow("escape") << "Esc" << true << 0xff1bu << 0u;
    QTest::newRow("shift function key") << "Shift+F5" << true << 0xffc2u << 1u;
    QTest::newRow("meta digit") << "Meta+1" << true << 0x31u << 64u;
    QTest::newRow("media key") << "Media Play" << true << 0x1008ff14u << 0u;
    QTest::newRow("latin-1 capital") << QStringLiteral("Ctrl+\u00c9") << true << 0xe9u << 4u;
    QTest::newRow("first of two keys") << "Ctrl+A, B" << true << 0x61u << 4u;
    // Neither row gives a key, so X11KeyFor returns nothing and the other columns go unread.
    QTest::newRow("empty") << "" << false << 0u << 0u;
    QTest::newRow("no X11 symbol") << "Ctrl+Launch0" << false << 0u << 0u;
}

void TestHotKeys::x11Key() {
    QFETCH(QString, text);
    QFETCH(bool, known);
    QFETCH(uint, keysym);
    QFETCH(uint, modifiers);
    const std::optional<TX11Key> key =
        X11KeyFor(QKeySequence::fromString(text, QKeySequence::PortableText));
    QCOMPARE(key.has_value(), known);
    // Only then is key set; dereferencing an empty optional would be undefined.
    if (known) {
        QCOMPARE(uint(key->keysym), keysym);
        QCOMPARE(uint(key->modifiers), modifiers);
    }
}

void TestHotKeys::hotKeyFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("shortcut") << "Ctrl+Alt+P" << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P);
    QTest::newRow("blanks around") << " Shift+F5 " << QKeySequence(Qt::SHIFT | Qt::Key_F5);
    QTest::newRow("first of two") << "Ctrl+A, B" << QKeySequence(Qt::CTRL | Qt::Key_A);
    QTest::newRow("no key") << "Bogus" << QKeySequence();
    // The whole text is refused, not read as a plain P with the unknown modifier dropped.
    QTest::newRow("unknown modifier") << "Hyper+P" << QKeySequence();
    QTest::newRow("empty") << "" << QKeySequence();
}

void TestHotKeys::hotKeyFromText() {
    QFETCH(QString, text);
    QFETCH(QKeySequence, key);
    QCOMPARE(HotKeyFromText(text), key);
}

void TestHotKeys::firesWhileAnotherProgramHasFocus_data() {
    QTest::addColumn<QString>("lockKey");
    QTest::newRow("no lock") << QString();
    QTest::newRow("NumLock on") << QStringLiteral("Num_Lock");
    QTest::newRow("CapsLock on") << QStringLiteral("Caps_Lock");
}

void TestHotKeys::firesWhileAnotherProgramHasFocus() {
    QFETCH(QString, lockKey);
    const QKeySequence key = Key("Ctrl+Alt+P");
    QVERIFY(m_backend->Register(key));
    QVERIFY(m_backend->IsRegistered(key));
    QSignalSpy fired(m_backend.get(), &IHotKeyBackend::triggered);

    // CapsLock always sets the Lock bit, while NumLock's bit depends on the server's modifier
    // mapping and is looked up there.
    const std::uint16_t mask = lockKey.isEmpty() ? 0
                               : lockKey == QLatin1String("Num_Lock")
                                   ? m_other->NumLockMask()
                                   : std::uint16_t(XCB_MOD_MASK_LOCK);
    // A server with NumLock on no modifier gives 0; the row fails instead of quietly testing the
    // plain case.
    QVERIFY(lockKey.isEmpty() || mask != 0);
    // Presses the lock key only when it is off and presses it again when the lock object goes
    // away, so later rows start from the same state.
    const TLockOn lock(*m_other, lockKey, mask);
    // Makes sure the lock really took effect.
    QVERIFY(lockKey.isEmpty() || lock.on());
    // The key would reach this window if the backend had not caught it.
    QVERIFY(m_other->HasFocus());

    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+p")));
    // QTRY runs the event loop while it polls, which lets the backend read its X events and emit
    // triggered.
    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, kWaitMs);
    QCOMPARE(fired.at(0).at(0).value<QKeySequence>(), key);
    // Each press fires once.
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+p")));
    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 2, kWaitMs);
    QVERIFY(m_other->HasFocus());
}

void TestHotKeys::keyHeldElsewhereStaysUnregistered_data() {
    QTest::addColumn<int>("heldLocks"); // 0 none, 1 NumLock, 2 CapsLock
    QTest::newRow("held plain") << 0;
    QTest::newRow("held with NumLock") << 1;
    QTest::newRow("held with CapsLock") << 2;
}

void TestHotKeys::keyHeldElsewhereStaysUnregistered() {
    QFETCH(int, heldLocks);
    const QKeySequence key = Key("Ctrl+Alt+O");
    const std::uint16_t locks = heldLocks == 0   ? 0
                                : heldLocks == 1 ? m_other->NumLockMask()
                                                 : std::uint16_t(XCB_MOD_MASK_LOCK);
    // The other program holds a single lock combination, so the backend may get the other three
    // before it is refused on this one.
    QVERIFY(m_other->Grab(key, locks));
    {
        const TMessageCapture capture;
        QVERIFY(!m_backend->Register(key));
        QVERIFY(!m_backend->IsRegistered(key));
        // The refusal must be silent: not even a debug line.
        QCOMPARE(capture.messages(), QStringList());
    }
    // Whatever combinations were taken before the refusal were let go: the
    // other program can take all four.
    m_other->UngrabAll();
    // Succeeds only if the backend let go of every combination it had taken.
    QVERIFY(m_other->GrabAllLocks(key));
    m_other->UngrabAll();
    // Other keys are not affected.
    QVERIFY(m_backend->Register(Key("Ctrl+Alt+I")));
}

void TestHotKeys::unregisterHandsTheKeyBack() {
    const QKeySequence key = Key("Ctrl+Alt+U");
    QSignalSpy fired(m_backend.get(), &IHotKeyBackend::triggered);
    // Two components with one shortcut: the key stays caught until both
    // have let go.
    QVERIFY(m_backend->Register(key));
    // A second Register of the same key also succeeds; registrations are counted.
    QVERIFY(m_backend->Register(key));
    m_backend->Unregister(key);
    QVERIFY(m_backend->IsRegistered(key));
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+u")));
    QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, kWaitMs);

    m_backend->Unregister(key);
    QVERIFY(!m_backend->IsRegistered(key));
    // Drops earlier events so that WaitKeyPress can only match this press.
    m_other->Drain();
    QVERIFY(PressKeys(QStringLiteral("ctrl+alt+u")));
    // The press reaches the focused program, and not the player.
    QVERIFY(m_other->WaitKeyPress(key));
    // Gives a late triggered signal its chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(fired.count(), 1);
    QVERIFY(m_other->GrabAllLocks(key));
    m_other->UngrabAll();

    // Destroying the backend lets go of its keys as well.
    QVERIFY(m_backend->Register(key));
    // While the backend holds the key, the other program's grab is refused.
    QVERIFY(!m_other->Grab(key));
    // Destroyed without any Unregister call.
    m_backend.reset();
    QVERIFY(m_other->GrabAllLocks(key));
    m_other->UngrabAll();
}

QTEST_MAIN(TestHotKeys)
#include "test_hotkeys.moc"
