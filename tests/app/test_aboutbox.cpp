// The about box: its credits, translation, links and closing.
#include "app/aboutbox.h"
#include "common/testhome.h"
#include "common/widgets/recordingdialogs.h"
#include "support/supportlanguage.h"
#include "toolkit/flatwidgets.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtTest>

// Receives the addresses that the links hand to QDesktopServices.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // Filled in call order, so a mail click followed by a web click leaves the mail address at
    // index 0.
    QList<QUrl> urls;
public slots:
    // Registered by its slot name "open" through QDesktopServices::setUrlHandler, so it must stay
    // a slot taking a QUrl; while it is set, no desktop program receives the links.
    void open(const QUrl& url) { urls.append(url); }
};

class TestAboutBox : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void creditsFilledWhenShown();
    void translatedWhenLanguageSet();
    void okClosesAndFrees();
    void executeIsModal();
    void linksOpenMailAndPage();

private:
    // A fresh test home per test, made in init and dropped in cleanup, so a language file one test
    // writes never reaches the next.
    std::unique_ptr<TTestHome> m_home;
    // The tests check its recorded calls are empty to show that no dialog was asked for while the
    // box worked.
    std::unique_ptr<TRecordingDialogsScope> m_dialogs;
};

void TestAboutBox::init() {
    m_home = std::make_unique<TTestHome>();
    m_dialogs = std::make_unique<TRecordingDialogsScope>();
    // The language and the message table are process-wide, so both are cleared here and again in
    // cleanup; each test then starts from the built-in Italian texts.
    SetCurrentLanguage(QString());
    ResetMessageTable();
}

void TestAboutBox::cleanup() {
    SetCurrentLanguage(QString());
    ResetMessageTable();
    // The dialogs scope is dropped before the home, the reverse of the order init made them in.
    m_dialogs.reset();
    m_home.reset();
}

void TestAboutBox::creditsFilledWhenShown() {
    auto* box = new TFormAboutBox;
    QCOMPARE(box->objectName(), QStringLiteral("FormAboutBox"));
    QCOMPARE(box->Caption(), QStringLiteral("Autore"));
    QCOMPARE(box->minimumSize(), box->maximumSize());
    // Right after construction the credits are empty: they are filled only when the box is shown.
    QVERIFY(box->Crediti->Lines().isEmpty());

    box->show();
    const QStringList lines = box->Crediti->Lines();
    QCOMPARE(lines, TFormAboutBox::CreditLines());
    QCOMPARE(lines.value(0), QStringLiteral("Lorimel Audio Player"));
    QCOMPARE(lines.value(1), QStringLiteral("Versione 0.7.1"));
    QVERIFY(lines.contains(QString()));
    QVERIFY(lines.filter(QString::fromLatin1(AboutMailAddress)).size() == 1);
    QVERIFY(box->screen());
    // Showing centres the box on its screen's available area.
    QCOMPARE(box->frameGeometry().center(), box->screen()->availableGeometry().center());
    QVERIFY(box->Crediti->Vertical());
    QVERIFY(box->Crediti->Active());
    QCOMPARE(box->LabelSegnalazioni->Caption(),
             QStringLiteral("Per eventuali segnalazioni scrivere a:"));

    // Emptied and filled again at the next showing, not appended to.
    box->hide();
    // Hiding stops the credits' scrolling; the stray line added next shows that the following show
    // rebuilds the list instead of appending to it.
    QVERIFY(!box->Crediti->Active());
    box->Crediti->AddLine(QStringLiteral("left over"));
    box->show();
    QCOMPARE(box->Crediti->Lines(), TFormAboutBox::CreditLines());
    QVERIFY(m_dialogs.get()->get()->Calls().isEmpty());
    delete box;
}

void TestAboutBox::translatedWhenLanguageSet() {
    // The file's Crediti.Lines value must not win: the credits still equal CreditLines, whose
    // lines take their translations from the starred keys.
    m_home->write(QStringLiteral("Langs/English.lng"),
                  "*TTL_ERRORE=Error\n"
                  "FormAboutBox.FormAboutBox.Caption=Author\n"
                  "FormAboutBox.LabelSegnalazioni.Caption=To report problems, write to:\n"
                  "FormAboutBox.ButtonOK.Caption=Close\n"
                  "FormAboutBox.Crediti.Lines=not§the§credits\n"
                  "*LBL_VERSIONE=Version\n"
                  "*LBL_CREDITI_GRAZIE=Thanks to those who use it\n");
    {
        // No language in force: the Italian texts stay.
        auto* box = new TFormAboutBox;
        box->show();
        QCOMPARE(box->Caption(), QStringLiteral("Autore"));
        delete box;
    }
    SetCurrentLanguage(QStringLiteral("English"));
    auto* box = new TFormAboutBox;
    box->show();
    QCOMPARE(box->Caption(), QStringLiteral("Author"));
    QCOMPARE(box->LabelSegnalazioni->Caption(), QStringLiteral("To report problems, write to:"));
    QCOMPARE(box->ButtonOK->Caption(), QStringLiteral("Close"));
    // The credits are filled after translating, in the language in force.
    QCOMPARE(box->Crediti->Lines(), TFormAboutBox::CreditLines());
    // Index 1 is the version line: LBL_VERSIONE turns "Versione" into "Version", and the number is
    // kept.
    QCOMPARE(box->Crediti->Lines().value(1), QStringLiteral("Version 0.7.1"));
    QCOMPARE(box->Crediti->Lines().value(10), QStringLiteral("Thanks to those who use it"));
    // Lines the file leaves out keep the built-in text.
    QCOMPARE(box->Crediti->Lines().value(11), QStringLiteral("e a chi lo migliora!"));
    QVERIFY(m_dialogs.get()->get()->Calls().isEmpty());
    delete box;
}

void TestAboutBox::okClosesAndFrees() {
    auto* box = new TFormAboutBox;
    const QPointer<TFormAboutBox> alive(box);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTest::mouseClick(box->ButtonOK, Qt::LeftButton);
    // The click may free the box at once or only hide it, leaving a deferred delete; either passes
    // here.
    QVERIFY(alive.isNull() || !box->isVisible());
    // Delivering the pending deferred deletes must free the box, which turns the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());
}

void TestAboutBox::executeIsModal() {
    bool sawModal = false;
    bool pressed = false;
    // A zero-delay timer fires only once events are processed, so this runs inside Execute's modal
    // loop, while the box is up.
    QTimer::singleShot(0, this, [&] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            auto* box = qobject_cast<TFormAboutBox*>(w);
            if (box && box->isVisible()) {
                sawModal = box->isModal();
                pressed = true;
                // Clicking OK ends Execute's loop, letting the test go on past the call.
                QTest::mouseClick(box->ButtonOK, Qt::LeftButton);
            }
        }
    });
    // Should the box not be found, this ends the modal loop all the same.
    QTimer guard;
    guard.setSingleShot(true);
    // If OK is never pressed, deleting the box after 20 s ends Execute, so the test fails on
    // pressed instead of hanging.
    connect(&guard, &QTimer::timeout, this, [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (qobject_cast<TFormAboutBox*>(w))
                delete w;
        }
    });
    guard.start(20000);
    TFormAboutBox::Execute();
    guard.stop();
    QVERIFY(pressed);
    QVERIFY(sawModal);
    // After the deferred deletes, Execute must have left no about box among the top-level widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList left = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(left.cbegin(), left.cend(),
                         [](QWidget* w) { return qobject_cast<TFormAboutBox*>(w) != nullptr; }));
}

void TestAboutBox::linksOpenMailAndPage() {
    TUrlRecorder recorder;
    // Both link schemes go to the recorder. The handlers are unset before the first QCOMPARE,
    // which returns early on failure.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    auto* box = new TFormAboutBox;
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTest::mouseClick(box->LabelEmail, Qt::LeftButton);
    QTest::mouseClick(box->LabelSitoWeb, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls.size(), 2);
    QCOMPARE(recorder.urls[0], QUrl(QStringLiteral("mailto:autore@lorimel.example.org")));
    QCOMPARE(recorder.urls[1], QUrl(QString::fromLatin1(AboutWebPage)));
    QCOMPARE(box->LabelEmail->Caption(), QString::fromLatin1(AboutMailAddress));
    // Following a link leaves the box open.
    QVERIFY(box->isVisible());
    delete box;
}

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
