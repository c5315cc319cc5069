// The colour-scheme editor and its name dialog: what the miniature shows
// for each role, the RGB fields, the random schemes, loading, saving and
// confirming schemes, and the keys.
#include "appearance/colorscheme.h"
#include "appearance/formcolori.h"
#include "appearance/formnomecombinazione.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Puts n in all three colour bytes, e.g. grey(128) = 0x808080, so the guided random results below
// read as greys.
constexpr TColor grey(int n) {
    return TColor(n | n << 8 | n << 16);
}

// Distinct colours per role, so every painted property tells its role.
constexpr TColor roleColour(int role, int shift = 0) {
    // Red rises by 20 per role and green falls by 15, so all 11 roles differ; role 0 is
    // (10,200,30) and role 10 is (210,50,100). A shift of 5 moves only red and blue, giving a
    // second scheme that still fits in a byte.
    return RGBColor(10 + role * 20 + shift, 200 - role * 15, 30 + role * 7 + shift);
}

// A scheme whose slot i holds roleColour(i); a nonzero shift gives a scheme unequal to the default
// one, for files stored beside the scheme in force.
TColorScheme distinctScheme(int shift = 0) {
    TColorScheme s{};
    for (int i = 0; i < SchemeRoleCount; ++i)
        s[size_t(i)] = roleColour(i, shift);
    return s;
}

// Key order handed to WriteSchemeFile for files the tests set up; it matches the order the editor
// must use for the scheme in force on confirm, not the order used for named schemes.
constexpr std::array<TSchemeRole, SchemeRoleCount> IndexOrder = {
    srFace,  srBorder, srButtonFace, srButtonFocus, srButtonBorder, srScroll,
    srThumb, srTitle,  srTextFont,   srTitleFont,   srTextBox};

void writeScheme(const QString& file, const TColorScheme& s) {
    // The mapping lambda passes each colour through unchanged, so a file written here holds
    // exactly the values the test chose.
    WriteSchemeFile(file, s, IndexOrder, [](TColor c) { return c; });
}

// Reads the whole file as UTF-8 and drops empty lines; an unreadable file yields an empty list,
// which then fails the comparison instead of aborting the test.
QStringList fileLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "Key=value" for each role in the given key order, values resolved to RGB.
QStringList expectedLines(const TColorScheme& s, const QStringList& keys) {
    // The expected file text: one line per key, in the order the test asserts.
    QStringList lines;
    for (const QString& key : keys) {
        // The role is found by scanning SchemeKeys for the key, so callers must spell keys exactly
        // as SchemeKeys does.
        int role = 0;
        while (QLatin1String(SchemeKeys[size_t(role)]) != key)
            ++role;
        // The colour is resolved to RGB and printed as a signed 32-bit decimal, the form the
        // compared file lines must hold.
        lines << key + QLatin1Char('=') + QString::number(qint32(ColorToRGB(s[size_t(role)])));
    }
    return lines;
}

// Renders the widget and samples its middle pixel, checking what actually reaches the screen
// rather than a stored property.
QColor centre(QWidget* w) {
    return w->grab().toImage().pixelColor(w->rect().center());
}

// Turns the fixed array into a QList so QCOMPARE can compare whole schemes and report the values.
QList<TColor> asList(const TColorScheme& s) {
    return {s.begin(), s.end()};
}

} // namespace

// Each slot runs between init and cleanup; a slot with a matching _data slot runs once per row
// that slot adds.
class TestFormColori : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void designTexts();
    void schemePaintsOnlyPreview();
    void setRoleColourPaintsPreview();
    void schemeList();
    void storedSchemesAndAttuale();
    void invalidStoredScheme();
    void rgbFields_data();
    void rgbFields();
    void typingRecolours();
    void colourDialog();
    void previewClicks_data();
    void previewClicks();
    void randomSchemes();
    void confirmWritesAndRepaints();
    void keys_data();
    void keys();
    void saveUnderName();
    void saveNames_data();
    void saveNames();
    void nameDialogKeys();
    void translated();
    void modalAndFreed();

private:
    // Creates and shows the editor, remembering it in m_editor so cleanup can delete it and tests
    // can watch it be freed.
    TFormColori* makeEditor(TForm* mainWindow = nullptr);
    // Clicks Salva and returns the single name dialog under the editor; zero or several such
    // children give null, which the caller's QVERIFY turns into a failure.
    TFormNomeCombinazione* openNameDialog();
    QString colors(const QString& name) const { return m_home->file("Colors/" + name); }

    // A fresh program folder per test, so files from one test never reach another.
    std::unique_ptr<TTestHome> m_home;
    // Not owned; the recorder belongs to whatever SetDialogs installed.
    TRecordingDialogs* m_dialogs = nullptr;
    // Guarded pointer: it becomes null when the editor deletes itself after confirm or cancel, so
    // later checks and cleanup see that.
    QPointer<TFormColori> m_editor;
};

// Gives each test the same start: empty folder, recording dialogs, an all-default scheme in force
// and the default language.
void TestFormColori::init() {
    m_home = std::make_unique<TTestHome>();
    auto dialogs = std::make_unique<TRecordingDialogs>();
    // The raw pointer is taken before ownership moves into SetDialogs, so the test can still read
    // the recorded calls.
    m_dialogs = dialogs.get();
    SetDialogs(std::move(dialogs));
    // The editor edits this shared scheme in place, so a value left by an earlier test would leak
    // into the next one.
    CurrentScheme() = TColorScheme{};
    SetCurrentLanguage(QString());
    // Language and message table are reset together so captions come from the default texts.
    ResetMessageTable();
}

// Undoes init, deleting the editor first while the dialogs and the folder still exist; deleting a
// null QPointer does nothing.
void TestFormColori::cleanup() {
    delete m_editor;
    SetDialogs(nullptr);
    m_dialogs = nullptr;
    SetCurrentLanguage(QString());
    ResetMessageTable();
    m_home.reset();
}

TFormColori* TestFormColori::makeEditor(TForm* mainWindow) {
    m_editor = new TFormColori(mainWindow);
    m_editor->show();
    return m_editor;
}

// Salva is called directly; the dialog is searched among the editor's children.
TFormNomeCombinazione* TestFormColori::openNameDialog() {
    m_editor->ButtonSalvaClick();
    const auto dialogs = m_editor->findChildren<TFormNomeCombinazione*>();
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
}

// Checks the default captions and hints, that the fully random item starts checked, and that the
// name dialog opens with its own texts.
void TestFormColori::designTexts() {
    TFormColori* e = makeEditor();
    QCOMPARE(e->objectName(), QStringLiteral("FormColori"));
    QCOMPARE(e->Caption(), QStringLiteral("Colori"));
    QCOMPARE(e->ButtonConferma->Caption(), QStringLiteral("Conferma"));
    QCOMPARE(e->ButtonAnnulla->Caption(), QStringLiteral("Annulla"));
    QCOMPARE(e->ButtonSalva->Caption(), QStringLiteral("Salva"));
    QCOMPARE(e->BtnAutoColor->Hint(), QStringLiteral("Generazione casuale tema"));
    QCOMPARE(e->ButtonSceltaColore->Hint(), QStringLiteral("Mostra la palette dei colori"));
    QCOMPARE(e->PopFullRandom->Caption(), QStringLiteral("Schema completamente casuale"));
    QCOMPARE(e->PopGuidedRandom->Caption(), QStringLiteral("Schema colori guidato"));
    // Exactly one of the two random items starts checked.
    QVERIFY(e->PopFullRandom->isChecked());
    QVERIFY(!e->PopGuidedRandom->isChecked());
    // The menu holds the two items in this order and nothing else.
    QCOMPARE(e->MenuRandom->actions(), (QList<QAction*>{e->PopFullRandom, e->PopGuidedRandom}));
    QCOMPARE(e->Titlebar->Caption(), QStringLiteral("Lorimel"));
    QCOMPARE(e->Tempo->Caption(), QStringLiteral("--.--.--"));
    QCOMPARE(e->Durata->Caption(), QStringLiteral("--.--.--"));
    QCOMPARE(e->SeparatoreTempo->Caption(), QStringLiteral("/"));
    QCOMPARE(e->LabelRiproduzione->Caption(), QStringLiteral("Riproduzione"));
    // Before any scheme is loaded the three fields read "0".
    for (TEdit* edit : {e->EditRed, e->EditGreen, e->EditBlue})
        QCOMPARE(edit->Text(), QStringLiteral("0"));

    TFormNomeCombinazione* d = openNameDialog();
    QVERIFY(d);
    QCOMPARE(d->objectName(), QStringLiteral("FormNomeCombinazione"));
    QCOMPARE(d->Caption(), QStringLiteral("Inserisci nome combinazione"));
    QCOMPARE(d->LabelNomeCombinazione->Caption(), QStringLiteral("Nome combinazione"));
    QCOMPARE(d->ButtonConferma->Caption(), QStringLiteral("Conferma"));
    QCOMPARE(d->ButtonAnnulla->Caption(), QStringLiteral("Annulla"));
    // Shown at once, without holding up the editor.
    QVERIFY(d->isVisible());
    QVERIFY(!d->isModal());
}

// PaintComponent must return true only for components strictly inside the preview panel; the panel
// itself and every control outside it must report false.
void TestFormColori::schemePaintsOnlyPreview() {
    TFormColori* e = makeEditor();
    const TColorScheme scheme = distinctScheme();
    for (QObject* c : e->Components()) {
        auto* w = qobject_cast<QWidget*>(c);
        const bool inPreview =
            w && w != e->PannelloAnteprima && e->PannelloAnteprima->isAncestorOf(w);
        // The object name is printed on failure so the misjudged component is named.
        QVERIFY2(PaintComponent(c, scheme) == inPreview, qPrintable(c->objectName()));
    }
}

// Sets every role through SetRoleColour and checks both the scheme in force and which property of
// which preview part takes each role.
void TestFormColori::setRoleColourPaintsPreview() {
    TFormColori* e = makeEditor();
    for (int role = 0; role < SchemeRoleCount; ++role)
        e->SetRoleColour(role, roleColour(role));
    QCOMPARE(asList(CurrentScheme()), asList(distinctScheme()));

    // The three plain panels show Face.
    for (TPanel* p : {e->Pannello, e->PannelloPulsanti, e->PannelloScorrimento})
        QCOMPARE(p->Color(), roleColour(srFace));
    // Flat panels draw both their highlight and shadow edges in Border.
    for (TFlatPanel* p : {e->PannelloFlat, e->PannelloInfo}) {
        QCOMPARE(p->ColorHighLight(), roleColour(srBorder));
        QCOMPARE(p->ColorShadow(), roleColour(srBorder));
    }
    // Every preview button takes three roles: face, focus, and ButtonBorder for its border and
    // both edges.
    for (TFlatButton* b : {e->ButtonPlay, e->ButtonPrev, e->ButtonNext, e->ButtonPause,
                           e->ButtonStop, e->ButtonSplash}) {
        QCOMPARE(b->Color(), roleColour(srButtonFace));
        QCOMPARE(b->ColorFocused(), roleColour(srButtonFocus));
        QCOMPARE(b->ColorBorder(), roleColour(srButtonBorder));
        QCOMPARE(b->ColorHighLight(), roleColour(srButtonBorder));
        QCOMPARE(b->ColorShadow(), roleColour(srButtonBorder));
    }
    QCOMPARE(e->PosizioneFinto->Color(), roleColour(srScroll));
    QCOMPARE(e->ThumbFinto->Color(), roleColour(srThumb));
    QCOMPARE(e->Titlebar->Color(), roleColour(srTitle));
    for (TLabel* l : {e->Tempo, e->Durata, e->SeparatoreTempo, e->LabelRiproduzione})
        QCOMPARE(l->FontColor(), roleColour(srTextFont));
    QCOMPARE(e->Titlebar->FontColor(), roleColour(srTitleFont));
    QCOMPARE(e->PannelloInfo->Color(), roleColour(srTextBox));
    // What reaches the screen.
    QCOMPARE(centre(e->ThumbFinto), ToQColor(roleColour(srThumb)));
    // A role out of range changes nothing.
    e->SetRoleColour(SchemeRoleCount, grey(1));
    // Below zero is ignored the same as one past the end.
    e->SetRoleColour(-1, grey(1));
    QCOMPARE(asList(CurrentScheme()), asList(distinctScheme()));
}

// Checks how the scheme list is built from the Colors folder and that the scheme in force is
// loaded on open.
void TestFormColori::schemeList() {
    // No "Colors" folder yet: it is made, and only the scheme in force is listed.
    {
        TFormColori* e = makeEditor();
        QVERIFY(QDir(m_home->file("Colors")).exists());
        QCOMPARE(e->ListaCombinazioni->Items(), QStringList{QStringLiteral("<<Attuale>>")});
        // The first editor is freed so the next one reads the files written below.
        delete m_editor;
    }
    writeScheme(colors("Sera.clr"), distinctScheme(1));
    writeScheme(colors("Alba.clr"), distinctScheme(2));
    // An upper-case extension is not listed, nor is the .txt file below: only names ending exactly
    // in ".clr" count.
    writeScheme(colors("Maiuscolo.CLR"), distinctScheme(3));
    m_home->write("Colors/nota.txt", "Face=1\n");
    // The scheme in force lives beside Colors, not in it.
    writeScheme(m_home->file("CurrentColor.clr"), distinctScheme());

    TFormColori* e = makeEditor();
    // "<<Attuale>>" comes first, then the names without extension in sorted order: Alba before
    // Sera though written after it.
    QCOMPARE(e->ListaCombinazioni->Items(),
             (QStringList{QStringLiteral("<<Attuale>>"), QStringLiteral("Alba"),
                          QStringLiteral("Sera")}));
    // Opening selects "<<Attuale>>" and the first role, and loading shows no message.
    QCOMPARE(e->ListaCombinazioni->currentIndex(), 0);
    QStringList labels;
    for (const char* label : SchemeLabels)
        labels << QString::fromUtf8(label);
    QCOMPARE(e->ListaComponenti->Items(), labels);
    QCOMPARE(e->ListaComponenti->currentIndex(), 0);
    // The scheme in force is loaded and role 0 shown in the fields.
    QCOMPARE(asList(CurrentScheme()), asList(distinctScheme()));
    // Red is the low byte and blue the high one: role 0 (10,200,30) shows 10, 200 and 30.
    QCOMPARE(e->EditRed->Text(), QString::number(roleColour(0) & 0xFF));
    QCOMPARE(e->EditGreen->Text(), QString::number((roleColour(0) >> 8) & 0xFF));
    QCOMPARE(e->EditBlue->Text(), QString::number((roleColour(0) >> 16) & 0xFF));
    QVERIFY(m_dialogs->Calls().isEmpty());
}

// Checks that choosing a stored scheme loads and previews it, and that choosing "<<Attuale>>"
// again reloads CurrentColor.clr.
void TestFormColori::storedSchemesAndAttuale() {
    const TColorScheme inForce = distinctScheme();
    const TColorScheme sera = distinctScheme(5);
    writeScheme(m_home->file("CurrentColor.clr"), inForce);
    // The bytes are kept to prove later that browsing never rewrites this file.
    const QByteArray inForceBytes = m_home->read("CurrentColor.clr");
    writeScheme(colors("Sera.clr"), sera);
    TFormColori* e = makeEditor();

    // The change handler is called directly after moving the selection.
    e->ListaCombinazioni->setCurrentIndex(1);
    e->ListaCombinazioniChange();
    QCOMPARE(asList(CurrentScheme()), asList(sera));
    // TextBox is checked on PannelloInfo as proof that every role was repainted, not only Face.
    QCOMPARE(e->PannelloInfo->Color(), sera[srTextBox]);
    // The fields follow the loaded scheme.
    QCOMPARE(e->EditRed->Text(), QString::number(ColorToRGB(sera[srFace]) & 0xFF));
    // The fields show the loaded scheme's Face, the selected role.
    QCOMPARE(e->EditGreen->Text(), QString::number((ColorToRGB(sera[srFace]) >> 8) & 0xFF));

    // An unconfirmed edit, then "<<Attuale>>" again: the edit is gone.
    e->SetRoleColour(srFace, grey(7));
    // Reloading from disk drops the grey(7) edit that was never confirmed.
    e->ListaCombinazioni->setCurrentIndex(0);
    e->ListaCombinazioniChange();
    QCOMPARE(asList(CurrentScheme()), asList(inForce));
    QCOMPARE(e->Pannello->Color(), inForce[srFace]);
    QCOMPARE(e->PannelloInfo->Color(), inForce[srTextBox]);
    // Looking at schemes never touches the scheme in force on disk.
    QCOMPARE(m_home->read("CurrentColor.clr"), inForceBytes);
    QVERIFY(m_dialogs->Calls().isEmpty());
}

// Misspelling one key makes the stored scheme unreadable; one error appears and the previous
// colours stay in force and on screen.
void TestFormColori::invalidStoredScheme() {
    const TColorScheme inForce = distinctScheme();
    writeScheme(m_home->file("CurrentColor.clr"), inForce);
    QByteArray broken = m_home->read("CurrentColor.clr");
    // Only the key is changed, so everything else in the file stays valid.
    broken.replace("TextBox=", "TextBax=");
    m_home->write("Colors/Rotto.clr", broken);
    TFormColori* e = makeEditor();

    e->ListaCombinazioni->setCurrentIndex(1);
    e->ListaCombinazioniChange();
    QCOMPARE(m_dialogs->Messages().size(), 1);
    // Shown as an error message, not as an exception.
    QCOMPARE(m_dialogs->Messages().first().kind, TMsgKind::Error);
    QCOMPARE(m_dialogs->Messages().first().text,
             QStringLiteral("Combinazione di colori non disponibile o inesatta. Verrà "
                            "utilizzata la combinazione precedente."));
    QCOMPARE(m_dialogs->Messages().first().title, QStringLiteral("Errore"));
    QCOMPARE(asList(CurrentScheme()), asList(inForce));
    QCOMPARE(e->Pannello->Color(), inForce[srFace]);
    QCOMPARE(e->PannelloInfo->Color(), inForce[srTextBox]);
}

// Expected colours are red, green and blue shifted into place and combined without clamping:
// "18","52","86" give 0x12,0x34,0x56 = 0x563412; red 300 = 0x12C sets green's low bit; blue 256
// lands at 0x1000000; -1 sets all 32 bits. Text that is not an integer must raise an exception
// naming it.
void TestFormColori::rgbFields_data() {
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("green");
    QTest::addColumn<QString>("blue");
    QTest::addColumn<TColor>("expected");
    QTest::addColumn<bool>("error");
    QTest::newRow("pure red") << "255"
                              << "0"
                              << "0" << TColor(0x0000FF) << false;
    QTest::newRow("mixed") << "18"
                           << "52"
                           << "86" << TColor(0x563412) << false;
    QTest::newRow("red 300 spills into green") << "300"
                                               << "0"
                                               << "0" << TColor(300) << false;
    QTest::newRow("blue 256 spills over the top") << "0"
                                                  << "0"
                                                  << "256" << TColor(0x1000000) << false;
    QTest::newRow("negative wraps") << "-1"
                                    << "0"
                                    << "0" << TColor(0xFFFFFFFF) << false;
    QTest::newRow("letters") << "abc"
                             << "0"
                             << "0" << TColor(0) << true;
    QTest::newRow("empty") << "0"
                           << ""
                           << "0" << TColor(0) << true;
    QTest::newRow("fraction") << "0"
                              << "0"
                              << "1.5" << TColor(0) << true;
}

// Each row fills the fields, runs one change handler and checks ButtonBorder in the scheme and on
// ButtonPlay's border.
void TestFormColori::rgbFields() {
    QFETCH(QString, red);
    QFETCH(QString, green);
    QFETCH(QString, blue);
    QFETCH(TColor, expected);
    QFETCH(bool, error);
    writeScheme(m_home->file("CurrentColor.clr"), distinctScheme());
    TFormColori* e = makeEditor();
    // ButtonBorder is chosen because ButtonPlay's border shows it directly.
    e->ListaComponenti->setCurrentIndex(srButtonBorder);
    e->ListaComponentiChange();

    e->EditRed->setText(red);
    e->EditGreen->setText(green);
    e->EditBlue->setText(blue);
    // Only the red handler is called, yet green and blue values count, so one change reads all
    // three fields.
    e->EditRedChange();
    if (error) {
        // A bad field raises exactly one exception and leaves the role as it was.
        QCOMPARE(m_dialogs->Exceptions().size(), 1);
        QVERIFY2(m_dialogs->Exceptions().first().contains(QStringLiteral("not a valid integer")),
                 qPrintable(m_dialogs->Exceptions().first()));
        QCOMPARE(CurrentScheme()[srButtonBorder], roleColour(srButtonBorder));
        QCOMPARE(e->ButtonPlay->ColorBorder(), roleColour(srButtonBorder));
    } else {
        QVERIFY(m_dialogs->Calls().isEmpty());
        QCOMPARE(CurrentScheme()[srButtonBorder], expected);
        QCOMPARE(e->ButtonPlay->ColorBorder(), expected);
    }
    // Only the selected role changes.
    TColorScheme others = distinctScheme();
    // Every other role must keep its distinctScheme value.
    others[srButtonBorder] = CurrentScheme()[srButtonBorder];
    QCOMPARE(asList(CurrentScheme()), asList(others));
}

// Types real keys into the green field and checks that each change recolours the selected role at
// once.
void TestFormColori::typingRecolours() {
    TFormColori* e = makeEditor();
    e->ListaComponenti->setCurrentIndex(srTitle);
    e->ListaComponentiChange();
    // Selecting all first makes the typed "200" replace the "0" already there.
    e->EditGreen->selectAll();
    QTest::keyClicks(e->EditGreen, QStringLiteral("200"));
    // Red and blue stay 0 from the default fields, so the result is (0,200,0).
    QCOMPARE(CurrentScheme()[srTitle], RGBColor(0, 200, 0));
    QCOMPARE(e->Titlebar->Color(), RGBColor(0, 200, 0));
    // Selecting another role shows its colour without storing anything.
    e->SetRoleColour(srFace, clBtnFace);
    // Selecting a role copies its colour into the fields without writing the scheme; clBtnFace
    // shows as its resolved red byte.
    e->ListaComponenti->setCurrentIndex(srFace);
    e->ListaComponentiChange();
    QCOMPARE(CurrentScheme()[srFace], clBtnFace);
    QCOMPARE(e->EditRed->Text(), QString::number(ColorToRGB(clBtnFace) & 0xFF));
    QVERIFY(m_dialogs->Calls().isEmpty());
}

// The colour dialog opens on the selected role's colour and an answer fills the fields and
// recolours the role; a cancel changes nothing.
void TestFormColori::colourDialog() {
    writeScheme(m_home->file("CurrentColor.clr"), distinctScheme());
    TFormColori* e = makeEditor();
    e->ListaComponenti->setCurrentIndex(srScroll);
    e->ListaComponentiChange();

    // Answers are queued before the click; the recorder hands them out in order.
    m_dialogs->QueueColorAnswer(RGBColor(1, 2, 3));
    e->ButtonSceltaColore->click();
    QCOMPARE(m_dialogs->ColorRequests().size(), 1);
    QCOMPARE(m_dialogs->ColorRequests().first().initial, roleColour(srScroll));
    QCOMPARE(e->EditRed->Text(), QStringLiteral("1"));
    QCOMPARE(e->EditGreen->Text(), QStringLiteral("2"));
    QCOMPARE(e->EditBlue->Text(), QStringLiteral("3"));
    QCOMPARE(CurrentScheme()[srScroll], RGBColor(1, 2, 3));
    QCOMPARE(e->PosizioneFinto->Color(), RGBColor(1, 2, 3));

    // An empty answer stands for the dialog being cancelled.
    m_dialogs->QueueColorAnswer(std::nullopt); // cancelled
    e->ButtonSceltaColore->click();
    QCOMPARE(CurrentScheme()[srScroll], RGBColor(1, 2, 3));
    QCOMPARE(e->EditRed->Text(), QStringLiteral("1"));
}

// The role is the ListaComponenti index that clicking the part should select; each matches the
// role that part paints in setRoleColourPaintsPreview.
void TestFormColori::previewClicks_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("role");
    QTest::newRow("Pannello") << "Pannello" << 0;
    QTest::newRow("PannelloScorrimento") << "PannelloScorrimento" << 0;
    QTest::newRow("PannelloPulsanti") << "PannelloPulsanti" << 0;
    QTest::newRow("ButtonPlay") << "ButtonPlay" << 2;
    QTest::newRow("ButtonSplash") << "ButtonSplash" << 2;
    QTest::newRow("PosizioneFinto") << "PosizioneFinto" << 5;
    QTest::newRow("ThumbFinto") << "ThumbFinto" << 6;
    QTest::newRow("Titlebar") << "Titlebar" << 7;
    QTest::newRow("PannelloInfo") << "PannelloInfo" << 10;
    // A label shows a role but picks none; its click picks nothing around it.
    QTest::newRow("Tempo picks nothing") << "Tempo" << 9;
}

// Clicking a preview part selects its role and shows its colour without changing the scheme.
void TestFormColori::previewClicks() {
    QFETCH(QString, part);
    QFETCH(int, role);
    writeScheme(m_home->file("CurrentColor.clr"), distinctScheme());
    TFormColori* e = makeEditor();
    // TitleFont, role 9, is selected first, so the Tempo row expects the selection to stay where
    // it was.
    e->ListaComponenti->setCurrentIndex(srTitleFont);
    e->ListaComponentiChange();

    // The part is looked up by object name among the form's components.
    auto* w = qobject_cast<QWidget*>(e->FindComponent(part));
    QVERIFY(w);
    // The click lands at (3,3), inside even the smallest parts.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(e->ListaComponenti->currentIndex(), role);
    QCOMPARE(e->EditRed->Text(), QString::number(roleColour(role) & 0xFF));
    QCOMPARE(e->EditGreen->Text(), QString::number((roleColour(role) >> 8) & 0xFF));
    QCOMPARE(e->EditBlue->Text(), QString::number((roleColour(role) >> 16) & 0xFF));
    QCOMPARE(asList(CurrentScheme()), asList(distinctScheme()));
}

// Feeds fixed numbers to the random source: guided mode uses exactly six draws and gives the greys
// below; full random uses one draw per role, giving role i the (i+1)th draw unchanged.
void TestFormColori::randomSchemes() {
    QList<std::uint32_t> draws = {grey(128) + 16777215u, 35, 20, 5, 0, 2};
    // The eleven draws for full random, role r getting 0x030201 times (r+1).
    for (std::uint32_t i = 1; i <= 11; ++i)
        draws << 0x030201u * i;
    qsizetype drawn = 0;
    TFormColori* e = makeEditor();
    // Draws come out in order; once the list is used up the source returns 0.
    e->SetRandomSource([&] { return drawn < draws.size() ? draws[drawn++] : 0u; });
    const QString redBefore = e->EditRed->Text();

    // Triggering a checkable item toggles it; checking guided unchecks full random.
    e->PopGuidedRandom->trigger();
    QVERIFY(e->PopGuidedRandom->isChecked());
    QVERIFY(!e->PopFullRandom->isChecked());
    e->BtnAutoColor->click();
    // Guided mode used six draws, the first six of the list.
    QCOMPARE(drawn, qsizetype(6));
    QCOMPARE(asList(CurrentScheme()),
             (QList<TColor>{grey(113), grey(83), grey(128), grey(103), grey(83), grey(128),
                            grey(83), grey(83), grey(83), grey(173), grey(128)}));
    QCOMPARE(e->Pannello->Color(), grey(113));
    QCOMPARE(e->Titlebar->FontColor(), grey(173));
    // The fields show the new colour of the selected role (Face), so that
    // typing in one of them does not mix in numbers of the old colours.
    QVERIFY(e->EditRed->Text() != redBefore);
    // Face became grey(113), so red and blue both read 113.
    QCOMPARE(e->EditRed->Text(), QStringLiteral("113"));
    QCOMPARE(e->EditBlue->Text(), QStringLiteral("113"));

    // Unchecking the checked item leaves neither: the fully random scheme.
    e->PopGuidedRandom->trigger();
    // Triggering the checked item again leaves neither checked.
    QVERIFY(!e->PopGuidedRandom->isChecked());
    QVERIFY(!e->PopFullRandom->isChecked());
    e->BtnAutoColor->click();
    // 17 = 6 guided + 11 full random draws.
    QCOMPARE(drawn, qsizetype(17));
    for (int role = 0; role < SchemeRoleCount; ++role)
        QCOMPARE(CurrentScheme()[size_t(role)], TColor(0x030201u * TColor(role + 1)));
    // ThumbFinto shows role 6, given the seventh draw.
    QCOMPARE(e->ThumbFinto->Color(), TColor(0x030201u * 7));

    // Checking one item unchecks the other.
    e->PopFullRandom->trigger();
    // Once both are unchecked, triggering one checks it.
    QVERIFY(e->PopFullRandom->isChecked());
    e->PopGuidedRandom->trigger();
    QVERIFY(e->PopGuidedRandom->isChecked());
    QVERIFY(!e->PopFullRandom->isChecked());
}

void TestFormColori::confirmWritesAndRepaints() {
    TForm mainWindow;
    auto* info = mainWindow.Create<TFlatPanel>(QStringLiteral("PannelloInfo"), &mainWindow);
    info->setTag(1);
    // A size is given so the centre pixel sampled below lies inside the panel.
    info->resize(40, 20);
    auto* play = mainWindow.Create<TFlatButton>(QStringLiteral("ButtonPlay"), &mainWindow);

    writeScheme(m_home->file("CurrentColor.clr"), distinctScheme());
    TFormColori* e = makeEditor(&mainWindow);
    e->SetRoleColour(srTextBox, RGBColor(1, 2, 3));
    // A system colour is stored here, and the file must hold its resolved RGB value.
    e->SetRoleColour(srButtonFocus, clBtnHighlight); // written resolved
    const TColorScheme edited = CurrentScheme();

    e->ButtonConferma->click();
    QVERIFY(m_dialogs->Calls().isEmpty());
    // Lines come in the order of IndexOrder, each value resolved to RGB.
    QCOMPARE(
        fileLines(m_home->file("CurrentColor.clr")),
        expectedLines(edited, {"Face", "Border", "ButtonFace", "ButtonFocus", "ButtonBorder",
                               "Scroll", "Thumb", "Title", "TextFont", "TitleFont", "TextBox"}));
    QCOMPARE(info->Color(), RGBColor(1, 2, 3));
    QCOMPARE(centre(info), QColor(1, 2, 3));
    // The main window's button gets the resolved value, not the system constant.
    QCOMPARE(play->ColorFocused(), ColorToRGB(clBtnHighlight));
    QVERIFY(!e->isVisible());
    // The editor deletes itself later; sending deferred deletes now lets the QPointer show it was
    // freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_editor.isNull());
}

// Esc cancels without writing; both Enter keys confirm and write.
void TestFormColori::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("written");
    QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter confirms") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter confirms") << int(Qt::Key_Enter) << true;
}

// Applies 77 to Face, presses the key in the focused field and checks whether the file appeared.
void TestFormColori::keys() {
    QFETCH(int, key);
    QFETCH(bool, written);
    TFormColori* e = makeEditor();
    e->ListaComponenti->setCurrentIndex(srFace);
    e->EditRed->setFocus();
    e->EditRed->setText(QStringLiteral("77"));
    // Calling the handler puts 77 into Face before the key is pressed.
    e->EditRedChange();

    QTest::keyClick(e->EditRed, Qt::Key(key));
    QVERIFY(!e->isVisible());
    // The fresh folder has no CurrentColor.clr, so the file exists only if the key confirmed.
    QCOMPARE(QFile::exists(m_home->file("CurrentColor.clr")), written);
    // Cancelling keeps the previewed colours in the scheme in force until a
    // window next applies the scheme file.
    QCOMPARE(CurrentScheme()[srFace], TColor(77));
}

// Saving under a name overwrites an existing file, uses its own key order and resolves system
// colours, then closes and frees the dialog.
void TestFormColori::saveUnderName() {
    TColorScheme scheme = distinctScheme();
    scheme[srButtonFocus] = clBtnHighlight;
    writeScheme(m_home->file("CurrentColor.clr"), scheme);
    // Sera.clr holds junk beforehand, which the save must replace completely.
    m_home->write("Colors/Sera.clr", "vecchio\n");
    makeEditor();
    TFormNomeCombinazione* d = openNameDialog();
    QVERIFY(d);
    QPointer<TFormNomeCombinazione> alive(d);

    d->EditNomeCombinazione->setText(QStringLiteral("Sera"));
    d->ButtonConferma->click();
    QVERIFY(m_dialogs->Calls().isEmpty());
    // Named schemes put ButtonBorder before ButtonFocus and TextFont before Title, unlike the
    // order used for the scheme in force.
    QCOMPARE(
        fileLines(colors("Sera.clr")),
        expectedLines(scheme, {"Face", "Border", "ButtonFace", "ButtonBorder", "ButtonFocus",
                               "Scroll", "Thumb", "TextFont", "Title", "TitleFont", "TextBox"}));
    TColorScheme resolved = scheme;
    // Reading back gives the RGB value of the system colour that was written.
    resolved[srButtonFocus] = ColorToRGB(clBtnHighlight);
    const auto back = ReadSchemeFile(colors("Sera.clr"));
    QVERIFY(back);
    QCOMPARE(asList(*back), asList(resolved));
    QVERIFY(!d->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The dialog is freed once deferred deletes run.
    QVERIFY(alive.isNull());
    // The editor's list is not refreshed; the scheme in force is untouched.
    QCOMPARE(m_editor->ListaCombinazioni->count(), 2);
    // CurrentColor.clr still reads as the scheme written at the start.
    QCOMPARE(asList(*ReadSchemeFile(m_home->file("CurrentColor.clr"))), asList(scheme));
}

// An empty name writes ".clr"; blanks stay part of the name; any name with "/" is refused, parent
// paths included; a 300-character name fails at writing.
void TestFormColori::saveNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written"); // relative to the program folder
    QTest::addColumn<QString>("error");   // part of the error shown
    QTest::newRow("empty name") << ""
                                << "Colors/.clr"
                                << "";
    QTest::newRow("blanks kept") << " Notte "
                                 << "Colors/ Notte .clr"
                                 << "";
    QTest::newRow("slash refused") << "a/b"
                                   << ""
                                   << "/";
    QTest::newRow("parent folder refused") << "../Fuori"
                                           << ""
                                           << "/";
    QTest::newRow("name too long") << QString(300, QLatin1Char('x')) << ""
                                   << "Unable to write";
}

// Saves under each row's name and checks what lands in Colors and whether the dialog stays open.
void TestFormColori::saveNames() {
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, error);
    writeScheme(m_home->file("CurrentColor.clr"), distinctScheme());
    makeEditor();
    TFormNomeCombinazione* d = openNameDialog();
    QVERIFY(d);
    d->EditNomeCombinazione->setText(name);
    // The confirm handler is called directly instead of clicking the button.
    d->ButtonConfermaClick();

    const QStringList inColors =
        QDir(m_home->file("Colors"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (error.isEmpty()) {
        QVERIFY(m_dialogs->Calls().isEmpty());
        QVERIFY(ReadSchemeFile(m_home->file(written)));
        // Exactly one file results, under the expected name.
        QCOMPARE(inColors.size(), 1);
        QVERIFY(!d->isVisible());
    } else {
        QCOMPARE(m_dialogs->Exceptions().size(), 1);
        QVERIFY2(m_dialogs->Exceptions().first().contains(error),
                 qPrintable(m_dialogs->Exceptions().first()));
        QVERIFY2(inColors.isEmpty(), qPrintable(inColors.join(',')));
        // "../Fuori" must not create a file beside Colors either.
        QVERIFY(!QFile::exists(m_home->file("Fuori.clr")));
        // The dialog stays for another name.
        QVERIFY(d->isVisible());
    }
}

// Esc closes the name dialog without saving; Return saves under the typed name.
void TestFormColori::nameDialogKeys() {
    makeEditor();
    TFormNomeCombinazione* d = openNameDialog();
    QVERIFY(d);
    d->EditNomeCombinazione->setText(QStringLiteral("Esc"));
    QTest::keyClick(d->EditNomeCombinazione, Qt::Key_Escape);
    QVERIFY(!d->isVisible());
    QVERIFY(!QFile::exists(colors("Esc.clr")));

    d = nullptr;
    // The closed dialog is freed first, since openNameDialog wants exactly one dialog child and
    // would otherwise also find the hidden one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d = openNameDialog();
    QVERIFY(d);
    d->EditNomeCombinazione->setText(QStringLiteral("Invio"));
    QTest::keyClick(d->EditNomeCombinazione, Qt::Key_Return);
    QVERIFY(!d->isVisible());
    QVERIFY(QFile::exists(colors("Invio.clr")));
}

// Loads the English language file and checks that the editor, its role list and the name dialog
// are translated while "<<Attuale>>" is not.
void TestFormColori::translated() {
    // The language file is copied from the source tree into the test folder, where the program
    // looks for it.
    QVERIFY(QFile::copy(QStringLiteral(LORIMEL_SOURCE_DIR "/data/Langs/English.lng"),
                        m_home->file("Langs/English.lng")));
    SetCurrentLanguage(QStringLiteral("English"));
    writeScheme(m_home->file("CurrentColor.clr"), distinctScheme());
    TFormColori* e = makeEditor();
    QCOMPARE(e->Caption(), QStringLiteral("Colours"));
    QCOMPARE(e->ButtonConferma->Caption(), QStringLiteral("Confirm"));
    QCOMPARE(e->PopGuidedRandom->Caption(), QStringLiteral("Guided colour scheme"));
    QCOMPARE(e->ListaComponenti->count(), SchemeRoleCount);
    QCOMPARE(e->ListaComponenti->itemText(0), QStringLiteral("Panels (Standard)"));
    QCOMPARE(e->ListaComponenti->currentIndex(), 0);
    // "<<Attuale>>" stays untranslated.
    QCOMPARE(e->ListaCombinazioni->itemText(0), QStringLiteral("<<Attuale>>"));
    QCOMPARE(e->EditRed->Text(), QString::number(roleColour(0) & 0xFF));

    TFormNomeCombinazione* d = openNameDialog();
    QVERIFY(d);
    QCOMPARE(d->Caption(), QStringLiteral("Enter scheme name"));
    QCOMPARE(d->LabelNomeCombinazione->Caption(), QStringLiteral("Scheme name"));
    QVERIFY(m_dialogs->Calls().isEmpty());

    // The refused name's message comes in the language in force.
    d->EditNomeCombinazione->setText(QStringLiteral("a/b"));
    d->ButtonConfermaClick();
    // The error is recorded as an exception with the translated text, the only one raised.
    QCOMPARE(m_dialogs->Exceptions(),
             QStringList{QStringLiteral("The scheme name cannot contain the character \"/\".")});
}

// Execute shows the editor modally on the main window and returns only when it closes; a
// zero-delay timer runs inside that modal loop, checks the editor is modal and cancels it.
void TestFormColori::modalAndFreed() {
    TForm mainWindow;
    bool sawModalEditor = false;
    // The timer belongs to mainWindow, so it stops with it and fires only once the modal loop is
    // running.
    QTimer::singleShot(0, &mainWindow, [&] {
        auto* editor = qobject_cast<TFormColori*>(QApplication::activeModalWidget());
        sawModalEditor = editor && editor->isModal();
        if (editor)
            editor->ButtonAnnullaClick();
    });
    // A safety net so that a fault cannot leave the test waiting forever.
    QTimer::singleShot(10000, &mainWindow, [&] {
        for (TFormColori* editor : mainWindow.findChildren<TFormColori*>())
            editor->close();
    });
    // After Execute returns, no editor may remain under the main window, so cancelling freed it.
    TFormColori::Execute(&mainWindow);
    QVERIFY(sawModalEditor);
    QVERIFY(mainWindow.findChildren<TFormColori*>().isEmpty());
}

// Builds the QApplication the widgets need and runs every slot; the moc include supplies Q_OBJECT
// code for a class declared in a .cpp file.
QTEST_MAIN(TestFormColori)
#include "test_formcolori.moc"
