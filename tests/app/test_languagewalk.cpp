// Every window of the player in English: each one is opened once with the
// built-in Italian texts and once with the shipped English.lng, and every
// text the user can see (captions, hints, menu items, list items of the
// program's own) must have changed, unless it reads the same in both
// languages. Every line of English.lng must be able to apply: its window
// and component exist and take that property, and its message key is used.
#include "app/aboutbox.h"
#include "app/formcommandpanel.h"
#include "app/formequalizer.h"
#include "app/formlorimel.h"
#include "app/formvideo.h"
#include "appearance/formcolori.h"
#include "appearance/formnomecombinazione.h"
#include "common/appfakes.h"
#include "common/environment.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "download/formdownloadlame.h"
#include "options/formnomeestensione.h"
#include "options/formopzioni.h"
#include "playlistwindow/formplaylist.h"
#include "recorder/formrecording.h"
#include "support/codepage.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/translation.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <array>
#include <memory>

namespace {

const QString ShippedEnglish = QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng");

// Opens one window of a main window; windows of their own are children of
// the main window, so they go with it.
using TOpen = TForm* (*)(TFormLorimel&);

template <class T> T* Shown(T* form) {
    form->show();
    return form;
}

struct TWindowCase {
    const char* name;
    TOpen open;
};

const std::array<TWindowCase, 12> Windows{{
    {"FormLorimel",
     [](TFormLorimel& m) -> TForm* {
         m.ToggleTagPanel(); // its fields are made when it first unfolds
         return &m;
     }},
    {"FormPlaylist",
     [](TFormLorimel& m) -> TForm* {
         m.ButtonPlaylistClick();
         return m.FormPlaylist.data();
     }},
    {"FormVideo", [](TFormLorimel& m) -> TForm* { return Shown(&m.VideoWindow()); }},
    {"FormCommandPanel",
     [](TFormLorimel& m) -> TForm* {
         m.VideoWindow(); // made with it
         return Shown(m.FormCommandPanel.get());
     }},
    {"FormOpzioni", [](TFormLorimel& m) -> TForm* { return Shown(new TFormOpzioni(m, &m)); }},
    {"FormNomeEstensione",
     [](TFormLorimel& m) -> TForm* { return Shown(new TFormNomeEstensione(&m)); }},
    {"FormColori", [](TFormLorimel& m) -> TForm* { return Shown(new TFormColori(&m, &m)); }},
    {"FormNomeCombinazione",
     [](TFormLorimel& m) -> TForm* { return Shown(new TFormNomeCombinazione(&m)); }},
    {"FormAboutBox", [](TFormLorimel& m) -> TForm* { return Shown(new TFormAboutBox(&m)); }},
    {"FormDownloadLame",
     [](TFormLorimel& m) -> TForm* { return Shown(new TFormDownloadLame(&m)); }},
    {"FormRecording",
     [](TFormLorimel& m) -> TForm* {
         m.PopupRegistratoreClick();
         return m.FormRecording.data();
     }},
    {"FormEqualizer",
     [](TFormLorimel& m) -> TForm* {
         m.PopupEqualizzatoreClick();
         return m.FormEqualizer.data();
     }},
}};

// Windows of the ripper library: the library's own test checks their lines.
const QStringList WindowsWalkedElsewhere{"FormCdRipper"};

// Texts that read the same in Italian and in English (names, the words
// both languages use, addresses).
const QSet<QString> SameInBothLanguages{"Lorimel",
                                        "Play",
                                        "Playlist",
                                        "Stop",
                                        "Volume",
                                        "Video",
                                        "Player",
                                        "OK",
                                        "Album",
                                        "Default",
                                        "default", // the sound system's own device name
                                        "Italiano",
                                        "English",
                                        "Prev",
                                        "Next",
                                        "Pause",
                                        "Exit",
                                        "No Playback",
                                        "( no file )",
                                        "Command Panel",
                                        "Lorimel - Playlist",
                                        "0 kBit/s",
                                        "0 kHz",
                                        "Lorimel Audio Player",
                                        "CD",
                                        "Download Lame Encoder",
                                        "Download",
                                        "Recorder",
                                        "Stereo",
                                        "Mono",
                                        "Rock",
                                        "Pop",
                                        "Jazz"};

bool SameInBoth(const QString& text) {
    static const QRegularExpression letters(QStringLiteral("\\p{L}{2,}"));
    // Levels in decibels ("-3 dB", "+6 dB").
    static const QRegularExpression decibels(QStringLiteral("^[-+]?[0-9]+ dB$"));
    return !text.contains(letters) || SameInBothLanguages.contains(text) ||
           text.contains(decibels) || text.contains(QLatin1Char('@')) ||
           text.startsWith(QLatin1String("https://")) ||
           text.startsWith(QLatin1String("<a href=\"https://"));
}

// The window an object belongs to: its nearest form.
const QObject* OwningForm(const QObject* o) {
    for (const QObject* p = o; p; p = p->parent())
        if (qobject_cast<const TForm*>(p))
            return p;
    return nullptr;
}

// Where an object sits in its window, by the names on the way (unnamed
// objects by class and place among their siblings).
QString PathOf(const QObject* o, const QObject* window) {
    QStringList parts;
    for (const QObject* p = o; p && p != window; p = p->parent()) {
        QString name = p->objectName();
        if (name.isEmpty()) {
            const QObjectList siblings = p->parent() ? p->parent()->children() : QObjectList{};
            name = QString::fromLatin1(p->metaObject()->className()) + QLatin1Char('#') +
                   QString::number(siblings.indexOf(const_cast<QObject*>(p)));
        }
        parts.prepend(name);
    }
    return parts.join(QLatin1Char('/'));
}

using TTexts = QMap<QString, QString>;

void Add(TTexts& texts, const QString& key, const QString& text) {
    if (!text.isEmpty())
        texts.insert(key, text);
}

void AddList(TTexts& texts, const QString& key, const QStringList& list) {
    for (qsizetype i = 0; i < list.size(); ++i)
        Add(texts, key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), list.at(i));
}

// Every text of one object that the user may see. List boxes hold the
// user's data (extensions, shortcuts, tracks): only their hints count.
void CollectOne(TTexts& texts, const QString& key, QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) {
        Add(texts, key + ".text", a->text());
        Add(texts, key + ".statusTip", a->statusTip());
        Add(texts, key + ".toolTip", a->toolTip());
        return;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return;
    Add(texts, key + ".toolTip", w->toolTip());
    Add(texts, key + ".accessibleName", w->accessibleName());
    if (auto* h = qobject_cast<QHeaderView*>(o); h && h->model()) {
        QStringList titles;
        for (int i = 0; i < h->count(); ++i)
            titles << h->model()->headerData(i, h->orientation()).toString();
        AddList(texts, key + ".titles", titles);
    }
    if (w->isWindow())
        Add(texts, key + ".title", w->windowTitle());
    if (auto* m = qobject_cast<QMenu*>(o))
        Add(texts, key + ".title", m->title());
    else if (auto* b = qobject_cast<QAbstractButton*>(o))
        Add(texts, key + ".text", b->text());
    else if (auto* l = qobject_cast<THintBox*>(o))
        AddList(texts, key + ".lines", l->Lines());
    else if (auto* l = qobject_cast<QLabel*>(o))
        Add(texts, key + ".text", l->text());
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        Add(texts, key + ".title", g->title());
    else if (auto* e = qobject_cast<QLineEdit*>(o))
        Add(texts, key + ".text", e->text());
    else if (auto* c = qobject_cast<QComboBox*>(o)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        AddList(texts, key + ".items", items);
    } else if (auto* p = qobject_cast<TPanel*>(o))
        Add(texts, key + ".caption", p->Caption());
    else if (auto* p = qobject_cast<TFlatPanel*>(o))
        Add(texts, key + ".caption", p->Caption());
    else if (auto* p = qobject_cast<TFlatGroupBox*>(o))
        Add(texts, key + ".caption", p->Caption());
    else if (auto* t = qobject_cast<TFlatTitlebar*>(o))
        Add(texts, key + ".caption", t->Caption());
    else if (auto* s = qobject_cast<TSecretPanel*>(o))
        AddList(texts, key + ".lines", s->Lines());
}

TTexts Collect(TForm* window) {
    TTexts texts;
    CollectOne(texts, QStringLiteral("(window)"), window);
    const QList<QObject*> all = window->findChildren<QObject*>();
    for (QObject* o : all)
        if (OwningForm(o) == window)
            CollectOne(texts, PathOf(o, window), o);
    return texts;
}

// The window-text lines of a language file: "W.C.P=value", by window.
struct TTextLine {
    QString line, window, component, property;
};

QList<TTextLine> TextLines(const QStringList& lines) {
    QList<TTextLine> result;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('*')) || line.startsWith(QLatin1Char(';')) || eq < 0)
            continue;
        const QStringList key = line.left(eq).split(QLatin1Char('.'));
        result.append({line, key.value(0), key.value(1), key.value(2)});
    }
    return result;
}

QStringList ShippedLines() {
    return ReadTextLines(ShippedEnglish).value_or(QStringList{});
}

// The message keys the program's code names, in capitals: MSG_, TTL_ and
// LBL_ keys, and the few older keys without such a start (CHANGE_FILENAME,
// PREFISSO_TRACCIA).
QSet<QString> KeysInSources() {
    static const QRegularExpression quoted(
        QStringLiteral("\"((?:MSG|TTL|LBL)_[A-Za-z0-9_]+|[A-Z][A-Z0-9]*_[A-Z0-9_]+)\""));
    QSet<QString> keys;
    const QDir root(QStringLiteral(LORIMEL_SOURCE_DIR));
    const QStringList top = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : top) {
        if (folder == QLatin1String("tests") || folder.startsWith(QLatin1String("build")) ||
            folder == QLatin1String("fuzz") || folder == QLatin1String("bench"))
            continue;
        QDirIterator it(root.filePath(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (const QRegularExpressionMatch& m : quoted.globalMatch(text))
                keys.insert(m.captured(1).toUpper());
        }
    }
    return keys;
}

} // namespace

class TestLanguageWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noItalianLeftInEnglish_data();
    void noItalianLeftInEnglish();
    void everyShippedLineCanApply();
    void openWindowsFollowALanguageChange_data();
    void openWindowsFollowALanguageChange();
    void qtDialogsFollowTheLanguage_data();
    void qtDialogsFollowTheLanguage();
    void firstStartSpeaksTheSessionLanguage_data();
    void firstStartSpeaksTheSessionLanguage();

private:
    // A main window in the language the settings name.
    std::unique_ptr<TFormLorimel> MainWindow(const QByteArray& language) {
        m_home->write("Config/Lorimel.ini", "[General]\nLanguage=" + language + "\n");
        return std::make_unique<TFormLorimel>(QStringList{}, std::make_unique<TFakeVolume>(50));
    }

    std::unique_ptr<TTestHome> m_home;
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
};

void TestLanguageWalk::initTestCase() {
    qputenv("LORIMEL_MPV_OPTIONS", "ao=null,vo=null");
    QVERIFY2(!ShippedLines().isEmpty(), qPrintable(ShippedEnglish));
}

void TestLanguageWalk::init() {
    m_home = std::make_unique<TTestHome>();
    QFile lng(ShippedEnglish);
    QVERIFY(lng.open(QIODevice::ReadOnly));
    m_home->write("Langs/English.lng", lng.readAll());
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    SetCurrentLanguage(QString());
    ResetMessageTable();
}

void TestLanguageWalk::cleanup() {
    SetCurrentLanguage(QString());
    ResetMessageTable();
    ApplyQtTranslations(QString());
    m_dialogs.reset();
    m_home.reset();
}

void TestLanguageWalk::noItalianLeftInEnglish_data() {
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < Windows.size(); ++i)
        QTest::newRow(Windows.at(i).name) << int(i);
}

void TestLanguageWalk::noItalianLeftInEnglish() {
    QFETCH(int, index);
    const TWindowCase& window = Windows.at(size_t(index));
    QStringList problems;

    auto italianMain = MainWindow("Italiano");
    TForm* italian = window.open(*italianMain);
    QVERIFY(italian);
    QCOMPARE(italian->objectName(), QString::fromLatin1(window.name));
    const TTexts before = Collect(italian);
    // Every line for this window must change a text of it: a line whose
    // component is missing, or whose property that component does not
    // take, never applies.
    const QString probe = QStringLiteral("\u2042probe");
    for (const TTextLine& line : TextLines(ShippedLines())) {
        if (line.window != italian->objectName())
            continue;
        TranslateWindow(italian,
                        {line.window + '.' + line.component + '.' + line.property + '=' + probe});
        const TTexts probed = Collect(italian);
        RestoreBuiltInTexts(italian);
        const bool applied = std::any_of(probed.cbegin(), probed.cend(),
                                         [&](const QString& text) { return text.contains(probe); });
        if (!applied)
            problems << QStringLiteral("never applies: ") + line.line;
    }
    QCOMPARE(Collect(italian), before);
    italianMain.reset();

    auto englishMain = MainWindow("English");
    TForm* english = window.open(*englishMain);
    QVERIFY(english);
    const TTexts after = Collect(english);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (after.value(it.key()) == it.value() && !SameInBoth(it.value()))
            problems << QStringLiteral("still Italian: ") + it.key() + QStringLiteral(" = ") +
                            it.value();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY((*m_dialogs)->Messages().isEmpty());
}

// The windows the main window keeps take a language chosen in the options
// while they are open, and go back to Italian when it is chosen again: no
// text is left in the language before.
void TestLanguageWalk::openWindowsFollowALanguageChange_data() {
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < Windows.size(); ++i) {
        const QString name = QString::fromLatin1(Windows.at(i).name);
        // The recorder's file name and its device's state are made when it
        // opens, not texts of the window.
        if (QStringList{"FormLorimel", "FormPlaylist", "FormVideo", "FormCommandPanel",
                        "FormEqualizer"}
                .contains(name))
            QTest::newRow(Windows.at(i).name) << int(i);
    }
}

void TestLanguageWalk::openWindowsFollowALanguageChange() {
    QFETCH(int, index);
    const TWindowCase& window = Windows.at(size_t(index));
    auto main = MainWindow("Italiano");
    TForm* form = window.open(*main);
    QVERIFY(form);
    const TTexts italian = Collect(form);

    SetCurrentLanguage(QStringLiteral("English"));
    main->TranslateMainWindows(QStringLiteral("English"));
    const TTexts english = Collect(form);
    QStringList problems;
    for (auto it = italian.cbegin(); it != italian.cend(); ++it) {
        if (english.value(it.key()) == it.value() && !SameInBoth(it.value()))
            problems << QStringLiteral("still Italian: ") + it.key() + QStringLiteral(" = ") +
                            it.value();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    SetCurrentLanguage(QString());
    main->TranslateMainWindows(QString());
    const TTexts back = Collect(form);
    for (auto it = italian.cbegin(); it != italian.cend(); ++it) {
        if (back.value(it.key()) != it.value())
            problems << QStringLiteral("not back to Italian: ") + it.key() + QStringLiteral(" = ") +
                            back.value(it.key());
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY((*m_dialogs)->Messages().isEmpty());
}

void TestLanguageWalk::everyShippedLineCanApply() {
    QSet<QString> walked;
    for (const TWindowCase& w : Windows)
        walked.insert(QString::fromLatin1(w.name).toCaseFolded());
    for (const QString& name : WindowsWalkedElsewhere)
        walked.insert(name.toCaseFolded());
    const QSet<QString> used = KeysInSources();
    QSet<QString> seen;
    QStringList problems;
    for (const QString& line : ShippedLines()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (eq < 0) {
            problems << QStringLiteral("no \"=\": ") + line;
            continue;
        }
        // The first of two lines with one key wins; the second never applies.
        const QString key = line.left(eq).toCaseFolded();
        if (seen.contains(key))
            problems << QStringLiteral("repeated: ") + line;
        seen.insert(key);
        if (line.startsWith(QLatin1Char('*'))) {
            if (!used.contains(line.mid(1, eq - 1).toUpper()))
                problems << QStringLiteral("message key not used: ") + line;
            continue;
        }
        const QStringList parts = line.left(eq).split(QLatin1Char('.'));
        if (parts.size() != 3 || !walked.contains(parts.at(0).toCaseFolded()))
            problems << QStringLiteral("no such window: ") + line;
        else if (!QStringList{"Caption", "Hint", "Lines", "Items"}.contains(parts.at(2),
                                                                            Qt::CaseInsensitive))
            problems << QStringLiteral("no such property: ") + line;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Qt's own dialogs (file dialogs, message box buttons) speak the language
// the main window starts in, and the one chosen later.
void TestLanguageWalk::qtDialogsFollowTheLanguage_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("atStart"); // "Cancel" as Qt shows it
    QTest::addColumn<QString>("afterChoice");
    QTest::newRow("Italian, then English") << QByteArray("") << "English"
                                           << "Annulla"
                                           << "Cancel";
    QTest::newRow("English, then Italian") << QByteArray("English") << ""
                                           << "Cancel"
                                           << "Annulla";
}

void TestLanguageWalk::qtDialogsFollowTheLanguage() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, chosen);
    QFETCH(QString, atStart);
    QFETCH(QString, afterChoice);
    auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    if (ApplyQtTranslations(QStringLiteral("Italiano")).isEmpty())
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    ApplyQtTranslations(QStringLiteral("Klingonese")); // Qt's own English
    auto main = MainWindow(stored);
    QCOMPARE(cancel(), atStart);
    SetCurrentLanguage(chosen);
    main->TranslateMainWindows(chosen);
    QCOMPARE(cancel(), afterChoice);
}

// A first start (no language stored) speaks the session's language when its
// file ships; a stored choice, Italian too, always wins.
void TestLanguageWalk::firstStartSpeaksTheSessionLanguage_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("hint"); // ButtonPrev's
    const QByteArray none("[General]\n");
    QTest::newRow("English session") << none << QByteArray("en_US.UTF-8") << "English"
                                     << "Previous track";
    QTest::newRow("no file for the session's language") << none << QByteArray("fr_FR.UTF-8") << ""
                                                        << "Traccia precedente";
    QTest::newRow("stored Italian wins")
        << QByteArray("[General]\nLanguage=Italiano\n") << QByteArray("en_US.UTF-8") << ""
        << "Traccia precedente";
}

void TestLanguageWalk::firstStartSpeaksTheSessionLanguage() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, lang);
    QFETCH(QString, language);
    QFETCH(QString, hint);
    TEnvironment environment;
    environment.Set("LANG", lang);
    m_home->write("Config/Lorimel.ini", settings);
    TFormLorimel main(QStringList{}, std::make_unique<TFakeVolume>(50));
    QCOMPARE(CurrentLanguage(), language);
    auto* prev = main.findChild<QWidget*>(QStringLiteral("ButtonPrev"));
    QVERIFY(prev);
    QCOMPARE(prev->toolTip(), hint);
}

QTEST_MAIN(TestLanguageWalk)
#include "test_languagewalk.moc"
