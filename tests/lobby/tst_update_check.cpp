// The update check against a manifest served by the backend double: which manifests offer
// an update, the dialog, compulsory updates, and the Windows and other-platform downloads.

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "platform/ui/palette.h"
#include "shell/update_check.h"
#include "tests/support/backend_double.h"
#include "tests/support/test_env.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tilmo;

namespace {
// Used twice: publish() keys the backend's rule by it, and manifests() compares it with the path
// that was requested. Its first part must stay equal to the "/updates" that initTestCase adds to
// the base address.
const QString kManifest = QStringLiteral("/updates/version.json");

QString manifest(const QJsonObject &fields)
{
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

// Runs the check, then raises the flag. The shared pointer is taken by value, so the coroutine
// keeps its flag alive even if the test has ended or moved on to another one.
QCoro::Task<void> checkThenMark(QWidget *host, std::shared_ptr<bool> flag)
{
    // Resumes when the check is over, and an open dialog is part of the check:
    // compulsoryUpdateCannotBeLeft finds the flag still down while its dialog stands.
    co_await checkAppUpdate(host);
    *flag = true;
}

// Stands in for opening the browser: notes the link and answers true. The url is a by-value
// parameter, so it lives in the coroutine's frame and not in the lambda that calls this.
QCoro::Task<bool> recordOpen(QList<QString> *opened, QString url)
{
    opened->append(url);
    co_return true;
}
} // namespace

// A test publishes a manifest, starts the check detached, then looks at the dialog, the flag, the
// clipboard or the opened links. The backend runs for the whole class, while init() gives each
// test a new frame, host and check environment.
class TstUpdateCheck : public QObject
{
    Q_OBJECT
    test::BackendDouble backend;
    std::unique_ptr<ui::AppFrame> frame;
    QPointer<QWidget> host;
    // Down while the latest check is going, raised at its end. Null until a first check is
    // started, so read it only after that.
    std::shared_ptr<bool> done;
    QList<QString> opened;

    void publish(int status, const QString &body, int delayMs = 0)
    {
        QJsonObject rule{{QStringLiteral("path"), kManifest},
                         {QStringLiteral("status"), status},
                         {QStringLiteral("body"), body}};
        if (delayMs > 0)
            rule[QStringLiteral("delayMs")] = delayMs;
        backend.override(rule);
    }

    // Starts the check; returns once it has ended or shown its dialog.
    UpdateDialog *runCheck()
    {
        // A new flag for each run: a check left over from before raises its own flag and cannot
        // end this wait.
        done = std::make_shared<bool>(false);
        auto flag = done;
        detach(checkThenMark(host, flag));
        // The wait's result is not used. If 8 s pass with neither outcome the caller gets null,
        // the same as for no offer, so tests that expect nothing also check *done. Keep the 8 s
        // above the app's limit of 5 s, or a check that runs to that limit would not be seen to
        // end.
        test::waitUntil([this] { return *done || dialog(); }, 8000);
        return dialog();
    }

    // Null when the top entry is of another type, since qobject_cast then fails. Needs a living
    // frame, so call it only between init() and cleanup().
    UpdateDialog *dialog() const
    {
        return qobject_cast<UpdateDialog *>(frame->overlay()->topEntry());
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::initAppEnvironment();
        QVERIFY(backend.start());
        setUpdateBaseUrl(backend.url() + QStringLiteral("/updates"));
    }

    void init()
    {
        backend.reset();
        frame = std::make_unique<ui::AppFrame>();
        frame->resize(1000, 700);
        frame->show();
        host = new QWidget;
        frame->navigator()->pushRoute(host, ui::Transition::none());
        opened.clear();
        UpdateCheckEnvironment &env = updateCheckEnvironment();
        // The environment outlives a test, so a limit or platform set by an earlier one is put
        // back to its default here. openUrl must be set after this assignment, which would
        // otherwise wipe it.
        env = UpdateCheckEnvironment();
        env.openUrl = [this](QString url) {
            return recordOpen(&opened, std::move(url));
        };
        QGuiApplication::clipboard()->clear();
    }

    // Without this, make_unique in the next init() would build the new frame while the old one,
    // perhaps with its dialog still open, was standing.
    void cleanup() { frame.reset(); }

    // The rows rest on the running build being 250: 251 is offered, 250 is not. The title names
    // the version if the manifest has one, and the build number if not.
    void manifests_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title"); // empty: nothing is offered
        QTest::newRow("251 as a number") << 200 << R"({"latestBuild":251})"
                                         << "يتوفر تحديث جديد (251)";
        QTest::newRow("251 as text, with version")
            << 200 << R"({"latestBuild":"251","version":"0.6.0"})"
            << "يتوفر تحديث جديد (0.6.0)";
        QTest::newRow("version as a number") << 200 << R"({"latestBuild":300,"version":6})"
                                             << "يتوفر تحديث جديد (6)";
        QTest::newRow("our own build") << 200 << R"({"latestBuild":250})"
                                       << "";
        QTest::newRow("not an integer") << 200 << R"({"latestBuild":"x"})"
                                        << "";
        // Not rounded down: as 251 it would have been offered.
        QTest::newRow("fraction") << 200 << R"({"latestBuild":251.5})"
                                  << "";
        QTest::newRow("missing") << 200 << R"({"version":"9.9"})"
                                 << "";
        // This row and the next two carry a body that is offered with status 200, so the status
        // alone stops them.
        QTest::newRow("not modified") << 304 << R"({"latestBuild":251})"
                                      << "";
        QTest::newRow("not found") << 404 << R"({"latestBuild":251})"
                                   << "";
        QTest::newRow("server error") << 500 << R"({"latestBuild":251})"
                                      << "";
        QTest::newRow("a list") << 200 << R"([{"latestBuild":251}])"
                                << "";
        QTest::newRow("not JSON") << 200 << "<html>251</html>"
                                  << "";
    }

    void manifests()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, title);
        publish(status, body);
        UpdateDialog *shown = runCheck();
        if (title.isEmpty()) {
            // Checked first: it tells a check that ended without an offer from one still running
            // when runCheck() gave up.
            QVERIFY(*done);
            QVERIFY(!shown);
            return;
        }
        QVERIFY(shown);
        QCOMPARE(bidi::withoutControls(
                     shown->findChild<QLabel *>(QStringLiteral("updateTitle"))->text()),
                 title);
        // Defaults: the notes' text and the update site itself.
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("updateNotes"))->text(),
                 QStringLiteral("تحديث جديد متاح لتحسين الأداء والمظهر."));
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("updateUrl"))->text(), updateBaseUrl());
        // A plain GET: no JSON content type, no token.
        const QJsonObject request = backend.requests().last().toObject();
        QCOMPARE(request[QStringLiteral("path")].toString(), kManifest);
        const QJsonObject headers = request[QStringLiteral("headers")].toObject();
        QVERIFY(!headers.contains(QStringLiteral("authorization")));
        QVERIFY(
            !headers[QStringLiteral("content-type")].toString().contains(QLatin1String("json")));
    }

    void lateManifestIsIgnored()
    {
        updateCheckEnvironment().limit = std::chrono::milliseconds(300);
        publish(200, R"({"latestBuild":251})", 900);
        // The check ends at about 300 ms, and the wait below lasts until about 1200 ms, past the
        // answer due at 900 ms.
        QVERIFY(!runCheck());
        QVERIFY(*done);
        QTest::qWait(900); // the answer arrives after the limit and shows nothing
        QVERIFY(!dialog());
    }

    // The fetch's limit, 5 s in the app, shortened here through the check's environment: an
    // answer within it is offered, one after it is dropped and its late arrival shows nothing.
    void answersAreBoundByTheLimit_data()
    {
        // At least 250 ms lie between answer and limit in each row (350 against 600 is the
        // closest), which leaves a slow machine some room before the outcome changes.
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<bool>("offered");
        QTest::newRow("at once, the app's 5 s") << 5000 << 0 << true;
        QTest::newRow("early within the limit") << 600 << 100 << true;
        QTest::newRow("late within the limit") << 600 << 350 << true;
        QTest::newRow("after the limit") << 300 << 700 << false;
        QTest::newRow("long after the limit") << 200 << 1000 << false;
    }

    void answersAreBoundByTheLimit()
    {
        QFETCH(int, limitMs);
        QFETCH(int, answerMs);
        QFETCH(bool, offered);
        // Reads a fresh environment, not the shared one, so it checks the default itself.
        QCOMPARE(UpdateCheckEnvironment().limit, std::chrono::milliseconds(5000));
        updateCheckEnvironment().limit = std::chrono::milliseconds(limitMs);
        publish(200, R"({"latestBuild":251})", answerMs);
        QCOMPARE(runCheck() != nullptr, offered);
        if (!offered) {
            QVERIFY(*done); // the check ended at its limit, not with the answer
            // Counted from the end of the check, this reaches 200 ms past the answer: with 300 and
            // 700 it waits 600 ms, until about 900 ms.
            QTest::qWait(answerMs - limitMs + 200);
            QVERIFY(!dialog());
        }
    }

    // Starts the check by hand, because runCheck() would wait for its outcome, and the host has to
    // go while the answer is still 300 ms away.
    void hostGoneShowsNothing()
    {
        publish(200, R"({"latestBuild":251})", 300);
        done = std::make_shared<bool>(false);
        auto flag = done;
        detach(checkThenMark(host, flag));
        delete host.data();
        QVERIFY(test::waitUntil([this] { return *done; }));
        QVERIFY(!dialog());
    }

    void optionalUpdateOffersLater()
    {
        publish(200, manifest({{"latestBuild", 251},
                               {"force", "true"},
                               {"notes", "أسرع وأجمل"},
                               {"url", "https://dl.example/t.exe"}}));
        UpdateDialog *shown = runCheck();
        QVERIFY(shown);
        QVERIFY(!shown->manifest().force); // only the JSON value true counts
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("updateNotes"))->text(),
                 QStringLiteral("أسرع وأجمل"));
        // An empty result means a match; any other text is printed by the failed comparison.
        QCOMPARE(test::checkScreenshot(
                     frame.get(), QStringLiteral("update_dialog"),
                     {{test::regionOf(shown->findChild<QLabel *>(QStringLiteral("updateTitle")),
                                      frame.get()),
                       ui::argb(palette::kGold), 40},
                      {test::regionOf(shown->findChild<QLabel *>(QStringLiteral("updateUrl")),
                                      frame.get()),
                       ui::argb(palette::kAccent), 40}}),
                 QString());
        auto *later = shown->findChild<QPushButton *>(QStringLiteral("updateLater"));
        QVERIFY(later);
        QCOMPARE(later->text(), QStringLiteral("لاحقاً"));
        click(later);
        QVERIFY(test::waitUntil([this] { return *done; }));

        // The back action and a tap outside close it too.
        publish(200, R"({"latestBuild":251})");
        QVERIFY(runCheck());
        QVERIFY(frame->back());
        QVERIFY(test::waitUntil([this] { return *done; }));
        QVERIFY(runCheck());
        QTest::mouseClick(dialog()->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(test::waitUntil([this] { return *done; }));
    }

    void compulsoryUpdateCannotBeLeft()
    {
        publish(
            200,
            manifest({{"latestBuild", 252}, {"force", true}, {"url", "https://dl.example/t.exe"}}));
        UpdateDialog *shown = runCheck();
        QVERIFY(shown);
        QVERIFY(!shown->findChild<QPushButton *>(QStringLiteral("updateLater")));
        QVERIFY(frame->back()); // swallowed
        QTest::mouseClick(shown->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        auto *download = shown->findChild<QPushButton *>(QStringLiteral("updateDownload"));
        QCOMPARE(download->text(), QStringLiteral("تحميل التحديث الآن"));
        click(download);
        click(download); // it can be pressed again
        // Gives a wrong close time to show before the dialog and the flag are checked.
        QTest::qWait(50);
        QCOMPARE(dialog(), shown);
        QVERIFY(!*done);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://dl.example/t.exe"));
    }

    void downloadByPlatform_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::newRow("windows opens the browser") << true;
        QTest::newRow("elsewhere says it was copied") << false;
    }

    void downloadByPlatform()
    {
        QFETCH(bool, windows);
        // Set after init() put the default back and before the check starts, so both rows can run
        // on any system.
        updateCheckEnvironment().windows = windows;
        const QString url = QStringLiteral("https://dl.example/tilmo-0.6.0.exe");
        publish(200, manifest({{"latestBuild", 251}, {"url", url}}));
        UpdateDialog *shown = runCheck();
        QVERIFY(shown);
        click(shown->findChild<QPushButton *>(QStringLiteral("updateDownload")));
        // For an optional update the download ends the check, unlike the compulsory one above,
        // whose dialog stays.
        QVERIFY(test::waitUntil([this] { return *done; }));
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        if (windows) {
            QCOMPARE(opened, QList<QString>{url});
        } else {
            QVERIFY(opened.isEmpty());
            QCOMPARE(bidi::withoutControls(frame->overlay()->lastSnackBarText()),
                     QStringLiteral("تم نسخ رابط التحميل (") + url +
                         QStringLiteral(") — افتحه في المتصفح"));
        }
    }

private:
    // Clicks the centre, in the widget's own coordinates. The widget must exist, as it is
    // dereferenced without a check.
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

QTEST_MAIN(TstUpdateCheck)
#include "tst_update_check.moc"
