// Translating windows from language files: which classes are rewritten and
// how, how keys match, the line-break sign, and the missing-file boxes.
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "common/widgets/reportingform.h"
#include "support/codepage.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"
#include "toolkit/translation.h"

#include <QtTest>
#include <functional>
#include <memory>

namespace {

// An edit box of a class the table does not name: still an edit box.
class TMaskEdit : public TEdit {
    Q_OBJECT
public:
    using TEdit::TEdit;
};

// These texts are set before translating, so a component that is left alone still shows them
// afterwards.
const QString Italian = QStringLiteral("Italiano");
const QString ItalianHint = QStringLiteral("Suggerimento");

using TFactory = std::function<QObject*(TForm*)>;

// Each factory creates a T named "Comp" on the form it is given. Factories are the data of the
// classTable rows.
template <class T> TFactory Make() {
    return [](TForm* form) -> QObject* {
        T* c = form->Create<T>(QStringLiteral("Comp"), form);
        return c;
    };
}

// The caption of whatever component it is, as the user sees it.
QString CaptionOf(QObject* o) {
    // The first matching cast wins. THintBox is tested first, so it always reports no caption; its
    // text is checked through Lines.
    if (qobject_cast<THintBox*>(o))
        return {}; // shows its lines, has no caption
    // A class deriving from two of the listed ones is read through whichever comes earlier in this
    // order.
    if (auto* c = qobject_cast<QAbstractButton*>(o))
        return c->text();
    if (auto* c = qobject_cast<QLabel*>(o))
        return c->text();
    if (auto* c = qobject_cast<QLineEdit*>(o))
        return c->text();
    if (auto* c = qobject_cast<QGroupBox*>(o))
        return c->title();
    if (auto* c = qobject_cast<QAction*>(o))
        return c->text();
    // The toolkit's own panels and bars expose Caption() rather than a Qt text property.
    if (auto* c = qobject_cast<TPanel*>(o))
        return c->Caption();
    if (auto* c = qobject_cast<TFlatPanel*>(o))
        return c->Caption();
    if (auto* c = qobject_cast<TFlatGroupBox*>(o))
        return c->Caption();
    if (auto* c = qobject_cast<TFlatTitlebar*>(o))
        return c->Caption();
    return {};
}

// This keeps CaptionOf's order, so each class is written through the same member it is read from.
void SetCaption(QObject* o, const QString& text) {
    if (qobject_cast<THintBox*>(o))
        return;
    if (auto* c = qobject_cast<QAbstractButton*>(o))
        c->setText(text);
    else if (auto* c = qobject_cast<QLabel*>(o))
        c->setText(text);
    else if (auto* c = qobject_cast<QLineEdit*>(o))
        c->setText(text);
    else if (auto* c = qobject_cast<QGroupBox*>(o))
        c->setTitle(text);
    else if (auto* c = qobject_cast<QAction*>(o))
        c->setText(text);
    else if (auto* c = qobject_cast<TPanel*>(o))
        c->setCaption(text);
    else if (auto* c = qobject_cast<TFlatPanel*>(o))
        c->setCaption(text);
    else if (auto* c = qobject_cast<TFlatGroupBox*>(o))
        c->setCaption(text);
    else if (auto* c = qobject_cast<TFlatTitlebar*>(o))
        c->setCaption(text);
}

// Menu items show their hint in the status bar; everything else as a tool tip.
QString HintOf(QObject* o) {
    // TMenuItem is tested first because its hint is read from statusTip. Other actions and widgets
    // are read from toolTip.
    if (auto* c = qobject_cast<TMenuItem*>(o))
        return c->statusTip();
    if (auto* c = qobject_cast<QAction*>(o))
        return c->toolTip();
    if (auto* c = qobject_cast<QWidget*>(o))
        return c->toolTip();
    return {};
}

// Menu items go through setHint, which HintOf then expects to find as the status tip.
void SetHint(QObject* o, const QString& hint) {
    if (auto* c = qobject_cast<TMenuItem*>(o))
        c->setHint(hint);
    else if (auto* c = qobject_cast<QAction*>(o))
        c->setToolTip(hint);
    else if (auto* c = qobject_cast<QWidget*>(o))
        c->setToolTip(hint);
}

// This builds the line list the translator takes, from UTF-8 literals, so a '§' written in the
// source arrives as that character.
QStringList Lines(std::initializer_list<const char*> lines) {
    QStringList result;
    for (const char* l : lines)
        result << QString::fromUtf8(l);
    return result;
}

// A window named FormTest with one component "Comp" of the given class.
struct TOneComponentForm {
    // form is declared before comp, so it already exists when the constructor makes comp. comp is
    // created with the form as its parent.
    TForm form;
    QObject* comp;
    explicit TOneComponentForm(const TFactory& make) {
        form.setObjectName("FormTest");
        comp = make(&form);
    }
};

} // namespace

// Declaring the std::function type as a metatype is what lets it be a QTest data column.
Q_DECLARE_METATYPE(TFactory)

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void init() { ResetMessageTable(); }
    void cleanup() { ResetMessageTable(); }

    void classTable_data();
    void classTable();
    void windowCaptionAndHint();
    void keyMatching_data();
    void keyMatching();
    void labelLineBreaks_data();
    void labelLineBreaks();
    void comboItems_data();
    void comboItems();
    void comboKeepsItsSelection();
    void linesLastPieceTrimmed_data();
    void linesLastPieceTrimmed();
    void languageFiles_data();
    void languageFiles();
    // This reuses the rows of languageFiles. Their message column is fetched only by
    // languageFiles.
    void missingFilesAreReportedToTheWindow_data() { languageFiles_data(); }
    void missingFilesAreReportedToTheWindow();
    void messageTableLookups();
    void builtInTextsComeBack();
    void qtTranslations_data();
    void qtTranslations();
};

// The caption and hint columns say whether the Caption= and Hint= lines must take effect. Every
// component gets the same four lines, and only the properties its class takes change. TMaskEdit, a
// TEdit subclass not named in the table, is translated. TRxLabel and TListBox stay untouched.
void TestTranslation::classTable_data() {
    QTest::addColumn<TFactory>("make");
    QTest::addColumn<bool>("caption");
    QTest::addColumn<bool>("hint");
    QTest::newRow("TSpeedItem") << Make<TSpeedItem>() << true << true;
    QTest::newRow("TLabel") << Make<TLabel>() << true << true;
    QTest::newRow("TBitBtn") << Make<TBitBtn>() << true << true;
    QTest::newRow("TSpeedButton") << Make<TSpeedButton>() << true << true;
    QTest::newRow("TGroupBox") << Make<TGroupBox>() << true << true;
    QTest::newRow("TFlatGroupBox") << Make<TFlatGroupBox>() << true << true;
    QTest::newRow("TPanel") << Make<TPanel>() << true << true;
    QTest::newRow("TMenuItem") << Make<TMenuItem>() << true << true;
    QTest::newRow("TCheckBox") << Make<TCheckBox>() << true << true;
    QTest::newRow("TFlatCheckBox") << Make<TFlatCheckBox>() << true << true;
    QTest::newRow("TRxSpeedButton") << Make<TRxSpeedButton>() << true << true;
    QTest::newRow("TFlatButton") << Make<TFlatButton>() << true << true;
    QTest::newRow("TFlatPanel") << Make<TFlatPanel>() << true << true;
    QTest::newRow("TFlatTitlebar") << Make<TFlatTitlebar>() << true << true;
    QTest::newRow("TSecretPanel: hint only") << Make<TSecretPanel>() << false << true;
    QTest::newRow("THintBox: hint only") << Make<THintBox>() << false << true;
    QTest::newRow("TComboBox: hint only") << Make<TComboBox>() << false << true;
    QTest::newRow("TFlatComboBox: hint only") << Make<TFlatComboBox>() << false << true;
    QTest::newRow("TEdit: text and hint") << Make<TEdit>() << true << true;
    QTest::newRow("edit descendant: text and hint") << Make<TMaskEdit>() << true << true;
    QTest::newRow("TRxLabel: label descendant untouched") << Make<TRxLabel>() << false << false;
    QTest::newRow("TFlatListBox: hint only") << Make<TFlatListBox>() << false << true;
    QTest::newRow("TFlatCheckListBox: hint only") << Make<TFlatCheckListBox>() << false << true;
    QTest::newRow("TFlatScrollbar: hint only") << Make<TFlatScrollbar>() << false << true;
    QTest::newRow("TListBox: not in the table") << Make<TListBox>() << false << false;
}

void TestTranslation::classTable() {
    QFETCH(TFactory, make);
    QFETCH(bool, caption);
    QFETCH(bool, hint);
    TOneComponentForm f(make);
    // The Italian texts are set first, so an untouched component is easy to tell apart.
    SetCaption(f.comp, Italian);
    SetHint(f.comp, ItalianHint);
    // The caption is kept as actually read, because for some classes SetCaption does nothing and
    // CaptionOf gives something other than Italian, such as the empty text of a THintBox.
    const QString captionBefore = CaptionOf(f.comp);
    // Keys have the form window name, component name and property, joined by dots.
    TranslateWindow(&f.form, Lines({"FormTest.Comp.Caption=English", "FormTest.Comp.Hint=Hint",
                                    "FormTest.Comp.Lines=Line", "FormTest.Comp.Items=Item"}));
    QCOMPARE(CaptionOf(f.comp), caption ? QString("English") : captionBefore);
    QCOMPARE(HintOf(f.comp), hint ? QString("Hint") : ItalianHint);
}

// The window addresses itself by putting its own name in the component place. A line starting with
// ';' is a remark.
void TestTranslation::windowCaptionAndHint() {
    TForm form;
    form.setObjectName("FormOpzioni");
    form.setCaption("Opzioni");
    form.setHint("Impostazioni");
    auto* check = form.Create<TFlatCheckBox>("CheckAiuti", &form);
    check->setCaption("Mostra suggerimenti");
    TranslateWindow(&form, Lines({"; a remark", "FormOpzioni.FormOpzioni.Caption=Options",
                                  "FormOpzioni.FormOpzioni.Hint=Settings"}));
    QCOMPARE(form.Caption(), QString("Options"));
    QCOMPARE(form.Hint(), QString("Settings"));
    // Components without lines keep their texts.
    QCOMPARE(check->Caption(), QString("Mostra suggerimenti"));

    // Nothing for the window at all leaves its texts.
    TranslateWindow(&form, {});
    QCOMPARE(form.Caption(), QString("Options"));
}

void TestTranslation::keyMatching_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    // The key before the first '=' must match exactly apart from case, and everything after that
    // '=' is the value. The first line with a matching key decides, and an empty value leaves the
    // caption, so a later line never gets a turn. A line without '=', a line of another window and
    // a '*' message line never match.
    QTest::newRow("exact") << Lines({"FormOpzioni.CheckAiuti.Caption=Show hints"}) << "Show hints";
    QTest::newRow("any case") << Lines({"formopzioni.CHECKAIUTI.caption=Show hints"})
                              << "Show hints";
    QTest::newRow("blank before = is part of the key")
        << Lines({"FormOpzioni.CheckAiuti.Caption =Show hints"}) << "Mostra suggerimenti";
    QTest::newRow("blank after = is part of the value")
        << Lines({"FormOpzioni.CheckAiuti.Caption= Show hints"}) << " Show hints";
    QTest::newRow("empty value counts as absent")
        << Lines({"FormOpzioni.CheckAiuti.Caption=", "FormOpzioni.CheckAiuti.Caption=Later"})
        << "Mostra suggerimenti";
    QTest::newRow("first line wins")
        << Lines({"FormOpzioni.CheckAiuti.Caption=First", "FormOpzioni.CheckAiuti.Caption=Second"})
        << "First";
    QTest::newRow("line without =")
        << Lines({"FormOpzioni.CheckAiuti.Caption"}) << "Mostra suggerimenti";
    QTest::newRow("another window")
        << Lines({"FormAltra.CheckAiuti.Caption=Show hints"}) << "Mostra suggerimenti";
    QTest::newRow("message lines are not window texts")
        << Lines({"*FormOpzioni.CheckAiuti.Caption=Show hints"}) << "Mostra suggerimenti";
    QTest::newRow("= inside the value") << Lines({"FormOpzioni.CheckAiuti.Caption=a=b"}) << "a=b";
}

void TestTranslation::keyMatching() {
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    TForm form;
    form.setObjectName("FormOpzioni");
    auto* check = form.Create<TFlatCheckBox>("CheckAiuti", &form);
    check->setCaption("Mostra suggerimenti");
    TranslateWindow(&form, lines);
    QCOMPARE(check->Caption(), expected);
}

void TestTranslation::labelLineBreaks_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // In a label caption each '§' becomes CR LF. A single trailing sign is dropped, and a doubled
    // sign gives an empty line. An empty value leaves the caption as it was.
    QTest::newRow("two lines") << QString::fromUtf8("First line§Second line")
                               << "First line\r\nSecond line";
    QTest::newRow("trailing sign dropped") << QString::fromUtf8("Only line§") << "Only line";
    QTest::newRow("empty middle line") << QString::fromUtf8("A§§B") << "A\r\n\r\nB";
    QTest::newRow("plain") << "Plain"
                           << "Plain";
    QTest::newRow("no value keeps the caption") << ""
                                                << "Etichetta";
}

void TestTranslation::labelLineBreaks() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    TForm form;
    form.setObjectName("FormTest");
    auto* label = form.Create<TLabel>("LabelTesto", &form);
    label->setCaption("Etichetta");
    // The braces build the one-line list directly.
    TranslateWindow(&form, {"FormTest.LabelTesto.Caption=" + value});
    QCOMPARE(label->Caption(), expected);
}

void TestTranslation::comboItems_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    // Items are split on '§'. An empty middle item is kept, a trailing sign adds no empty last
    // item, and nothing is trimmed.
    QTest::newRow("empty middle item")
        << QString::fromUtf8("One§§Three") << QStringList{"One", "", "Three"};
    QTest::newRow("trailing sign") << QString::fromUtf8("One§Two§") << QStringList{"One", "Two"};
    QTest::newRow("no trimming") << QString::fromUtf8(" a § b ") << QStringList{" a ", " b "};
    QTest::newRow("no value keeps the items") << "" << QStringList{"Uno", "Due"};
}

void TestTranslation::comboItems() {
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    TForm form;
    form.setObjectName("FormTest");
    auto* combo = form.Create<TFlatComboBox>("ComboLista", &form);
    auto* plain = form.Create<TComboBox>("ComboPlain", &form);
    combo->setItems({"Uno", "Due"});
    plain->setItems({"Uno", "Due"});
    // Both combo classes get the same value and must come out with the same list.
    TranslateWindow(&form,
                    {"FormTest.ComboLista.Items=" + value, "FormTest.ComboPlain.Items=" + value});
    QCOMPARE(combo->Items(), expected);
    QCOMPARE(plain->Items(), expected);
}

void TestTranslation::comboKeepsItsSelection() {
    TForm form;
    form.setObjectName("FormTest");
    auto* combo = form.Create<TFlatComboBox>("ComboLista", &form);
    combo->setItems({"Uno", "Due", "Tre"});
    // Index 2 is selected before translating. It must stay 2 afterwards, showing the new text at
    // that index, "Three".
    combo->setCurrentIndex(2);
    TranslateWindow(&form, {QString::fromUtf8("FormTest.ComboLista.Items=One§Two§Three")});
    QCOMPARE(combo->currentIndex(), 2);
    QCOMPARE(combo->currentText(), QString("Three"));
}

void TestTranslation::linesLastPieceTrimmed_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    // For TSecretPanel and THintBox only the last piece is trimmed. "Text one§ Text two  " gives
    // "Text one" and "Text two", while in the next row "Text one " keeps its blank because it is
    // not last.
    QTest::newRow("last piece trimmed")
        << QString::fromUtf8("Text one§ Text two  ") << QStringList{"Text one", "Text two"};
    QTest::newRow("other pieces kept")
        << QString::fromUtf8("Text one §Text two") << QStringList{"Text one ", "Text two"};
    QTest::newRow("trailing sign") << QString::fromUtf8("Single§") << QStringList{"Single"};
    QTest::newRow("no value keeps the lines") << "" << QStringList{"Riga"};
}

void TestTranslation::linesLastPieceTrimmed() {
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    TForm form;
    form.setObjectName("FormTest");
    auto* secret = form.Create<TSecretPanel>("Scorrevole", &form);
    auto* box = form.Create<THintBox>("Box", &form);
    secret->setLines({"Riga"});
    box->setLines({"Riga"});
    TranslateWindow(&form, {"FormTest.Scorrevole.Lines=" + value, "FormTest.Box.Lines=" + value});
    QCOMPARE(secret->Lines(), expected);
    QCOMPARE(box->Lines(), expected);
}

// Which language files exist, and what the user then sees: the boxes, the
// window texts and the messages.
void TestTranslation::languageFiles_data() {
    // The columns give which files exist, how many error boxes appear, what MSG_X translates to,
    // and whether the chosen file's window text is applied. If the chosen file is missing, English
    // still supplies the messages, but the window keeps its text.
    QTest::addColumn<bool>("withEnglish");
    QTest::addColumn<bool>("withChosen");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("applied");
    QTest::newRow("chosen file present") << true << true << 0 << "From chosen" << true;
    QTest::newRow("chosen file without English") << false << true << 0 << "From chosen" << true;
    QTest::newRow("chosen file deleted") << true << false << 1 << "From English" << false;
    QTest::newRow("no file at all") << false << false << 2 << "Testo" << false;
}

void TestTranslation::languageFiles() {
    QFETCH(bool, withEnglish);
    QFETCH(bool, withChosen);
    QFETCH(int, boxes);
    QFETCH(QString, message);
    QFETCH(bool, applied);
    TTestHome home;
    // Shipped files are Windows-1252: the sign is the single byte 0xA7.
    if (withEnglish)
        home.write("Langs/English.lng",
                   ToWindows1252(QString::fromUtf8("*MSG_X=From English\r\n"
                                                   "FormTest.LabelA.Caption=Eng§lish\r\n")));
    if (withChosen)
        home.write("Langs/Scelta.lng",
                   ToWindows1252(QString::fromUtf8("*MSG_X=From chosen\r\n"
                                                   "FormTest.LabelA.Caption=Scel§ta\r\n")));
    TForm form;
    form.setObjectName("FormTest");
    auto* label = form.Create<TLabel>("LabelA", &form);
    label->setCaption("Originale");

    TRecordingDialogsScope dialogs;
    // The chosen language is given by name. The later check builds the same file's path with
    // LanguageFileName("Scelta").
    TranslateForLanguage(&form, "Scelta");
    QCOMPARE(dialogs->Messages().size(), boxes);
    for (const TMessageBoxCall& box : dialogs->Messages()) {
        QCOMPARE(box.kind, TMsgKind::Error);
        // Every box shows the same fixed English text and title with only an OK button.
        QCOMPARE(box.text, QString("Language file not found.\nUsing default language."));
        QCOMPARE(box.title, QString("Error!"));
        QCOMPARE(box.buttons, TMsgButtons(mbOK));
    }
    QCOMPARE(label->Caption(), applied ? QString("Scel\r\nta") : QString("Originale"));
    QCOMPARE(Translate("MSG_X", "Testo"), message);
    // A direct call reports success only when the chosen file exists; the English file alone does
    // not count.
    QCOMPARE(TranslateComponents(&form, LanguageFileName("Scelta")), withChosen);
}

// The translation tells the window it works on, which decides what the
// user sees: a window of its own shows nothing.
void TestTranslation::missingFilesAreReportedToTheWindow() {
    QFETCH(bool, withEnglish);
    QFETCH(bool, withChosen);
    QFETCH(int, boxes);
    QFETCH(bool, applied);
    TTestHome home;
    if (withEnglish)
        home.write("Langs/English.lng",
                   "*MSG_X=From English\r\nFormTest.LabelA.Caption=English\r\n");
    if (withChosen)
        home.write("Langs/Scelta.lng", "*MSG_X=From chosen\r\nFormTest.LabelA.Caption=Scelta\r\n");
    // TReportingForm collects the reports in Reports, so the dialog service is never called.
    TReportingForm form;
    form.setObjectName("FormTest");
    auto* label = form.Create<TLabel>("LabelA", &form);
    label->setCaption("Originale");

    TRecordingDialogsScope dialogs;
    TranslateForLanguage(&form, "Scelta");
    QVERIFY(dialogs->Calls().isEmpty());
    QCOMPARE(form.Reports.size(), boxes);
    for (const TErrorReport& report : form.Reports) {
        // The reports carry the MissingLanguageText and MissingLanguageTitle constants.
        QCOMPARE(report.text, QString::fromLatin1(MissingLanguageText));
        QCOMPARE(report.title, QString::fromLatin1(MissingLanguageTitle));
    }
    QCOMPARE(label->Caption(), applied ? QString("Scelta") : QString("Originale"));
    // Without a window the missing file is only the answer.
    QCOMPARE(TranslateComponents(nullptr, LanguageFileName("Scelta")), withChosen);
    // Loading messages succeeds when either the chosen file or English is present, so English is
    // the fallback.
    QCOMPARE(LoadMessageTable(LanguageFileName("Scelta")), withChosen || withEnglish);
    QVERIFY(dialogs->Calls().isEmpty());
}

void TestTranslation::messageTableLookups() {
    TTestHome home;
    // The file holds an empty value, a lower-case key, a duplicated key and a line without '*'.
    home.write("Langs/Test.lng", "*MSG_E=\r\n*msg_x=Text\r\n*MSG_D=first\r\n*MSG_D=second\r\n"
                                 "MSG_W=not a message\r\n");
    // With no table loaded, the built-in text is returned.
    QCOMPARE(Translate("MSG_X", "testo"), QString("testo")); // no table yet
    TRecordingDialogsScope dialogs;
    LoadMessageTable(home.path() + "Langs/Test.lng");
    // Loading a file that exists shows no box.
    QVERIFY(dialogs->Messages().isEmpty());
    QCOMPARE(Translate("MSG_X", "testo"), QString("Text"));
    // An empty value falls back to the built-in text. Of the duplicates the first wins, and a line
    // without '*' is not a message.
    QCOMPARE(Translate("MSG_E", "testo"), QString("testo"));
    QCOMPARE(Translate("MSG_D", "testo"), QString("first"));
    QCOMPARE(Translate("MSG_W", "testo"), QString("testo"));
}

// Choosing the built-in language again puts back every text translations
// replaced, through several languages, and nothing else.
void TestTranslation::builtInTextsComeBack() {
    TTestHome home;
    home.write("Langs/English.lng", "*MSG_X=Text\n");
    TForm form;
    form.setObjectName("FormTest");
    form.setCaption("Finestra");
    auto* label = form.Create<TLabel>("Label", &form);
    label->setCaption("Etichetta");
    auto* combo = form.Create<TComboBox>("Combo", &form);
    combo->setItems({"Uno", "Due"});
    combo->setCurrentIndex(1);
    auto* panel = form.Create<TSecretPanel>("Panel", &form);
    panel->setLines({"Riga"});
    auto* edit = form.Create<TEdit>("Edit", &form);
    edit->setText("Testo");
    auto* item = form.Create<TMenuItem>("Item", &form);
    item->setCaption("Voce");
    item->setHint("Aiuto");
    auto* bar = form.Create<TFlatScrollbar>("Bar", &form);
    bar->setHint("Posizione");
    auto* other = form.Create<TLabel>("Other", &form);
    other->setCaption("Prima");

    // Two languages are applied in a row, so restoring must return to the built-in texts, not to
    // the first translation.
    for (const char* language : {"English", "Deutsch"}) {
        const QString l = QString::fromLatin1(language);
        // For the edit box the Caption key changes its text.
        TranslateWindow(&form, {"FormTest.FormTest.Caption=Window " + l,
                                "FormTest.Label.Caption=Label§" + l, "FormTest.Combo.Items=One§Two",
                                "FormTest.Panel.Lines=Line " + l, "FormTest.Edit.Caption=Text",
                                "FormTest.Item.Caption=Item", "FormTest.Item.Hint=Help " + l,
                                "FormTest.Bar.Hint=Position " + l});
    }
    QCOMPARE(form.Caption(), QString("Window Deutsch"));
    QCOMPARE(label->Caption(), QString("Label\r\nDeutsch"));
    // A text the program sets itself, never translated, is its own.
    other->setCaption("Dopo");
    // The English messages are loaded, so the restore must drop them too.
    LoadMessageTableFrom(LanguageFileName("English"));
    QCOMPARE(Translate("MSG_X", "Testo"), QString("Text"));

    // An empty language name means the built-in language. Every text a translation replaced comes
    // back, including the combo index and the menu item's hint, and the message table is emptied.
    ApplyLanguage(&form, QString());
    QCOMPARE(form.Caption(), QString("Finestra"));
    QCOMPARE(label->Caption(), QString("Etichetta"));
    QCOMPARE(combo->Items(), (QStringList{"Uno", "Due"}));
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(panel->Lines(), QStringList{"Riga"});
    QCOMPARE(edit->text(), QString("Testo"));
    QCOMPARE(item->Caption(), QString("Voce"));
    QCOMPARE(item->Hint(), QString("Aiuto"));
    QCOMPARE(bar->Hint(), QString("Posizione"));
    QCOMPARE(other->Caption(), QString("Dopo"));
    QCOMPARE(Translate("MSG_X", "Testo"), QString("Testo"));

    // And the language can be chosen again.
    TRecordingDialogsScope dialogs;
    // The language can be chosen again afterwards, and since the file exists no box is shown.
    ApplyLanguage(&form, "English");
    QCOMPARE(Translate("MSG_X", "Testo"), QString("Text"));
    QVERIFY(dialogs->Messages().isEmpty());
}

// Qt's own texts (dialog buttons, file dialogs) follow the language in force.
void TestTranslation::qtTranslations_data() {
    // The columns are the language name, the locale code it maps to, and Qt's "Cancel" text
    // expected under it. An empty name and "italiano" both give "it". An unknown name gives no
    // code and leaves Qt's texts untranslated.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("built-in texts") << ""
                                    << "it"
                                    << "Annulla";
    QTest::newRow("built-in texts by name") << "italiano"
                                            << "it"
                                            << "Annulla";
    QTest::newRow("English") << "English"
                             << "en"
                             << "Cancel";
    QTest::newRow("native name") << "Deutsch"
                                 << "de"
                                 << "Abbrechen";
    QTest::newRow("no such language: Qt's own") << "Klingonese"
                                                << ""
                                                << "Cancel";
}

void TestTranslation::qtTranslations() {
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, cancel);
    QCOMPARE(LanguageLocaleCode(language), code);
    // The call returns the code actually installed, which is empty when no translation was loaded.
    const QString installed = ApplyQtTranslations(language);
    // This reads Qt's own "Cancel" while the translation is in force.
    const QString shown = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // The reset to untranslated comes before any check, so a failing row cannot leave a
    // translation behind for the next rows.
    ApplyQtTranslations("Klingonese");
    // The test skips only when a code was expected but nothing got installed. Rows with an empty
    // code still run.
    if (installed.isEmpty() && !code.isEmpty())
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    QCOMPARE(installed, code);
    QCOMPARE(shown, cancel);
    // After the reset, Qt's text is back to its untranslated form.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
}

QTEST_MAIN(TestTranslation)
#include "test_translation.moc"
