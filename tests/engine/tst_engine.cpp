// The engine's next-frame callback: it runs on the next frame whether the view is shown or not.

#include "platform/engine/engine.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace tilmo;

class TstEngine : public QObject
{
    Q_OBJECT

    struct Window
    {
        engine::ViewController *controller = nullptr;
        std::unique_ptr<QWidget> window;
        ~Window()
        {
            // The view is the window's child: take it back before the window goes.
            if (controller)
                engine::viewNativeWindow(engine::controllerView(controller))->setParent(nullptr);
            window.reset();
            engine::releaseViewController(controller);
        }
        engine::Engine *engine() const { return engine::controllerEngine(controller); }
    };

    static std::unique_ptr<Window> makeWindow()
    {
        auto project =
            engine::projectForDataDirectory(QStringLiteral(TILMO_TEST_BUNDLE_DIR "/data"));
        project.aotLibraryPath = QStringLiteral(TILMO_TEST_STILL_APP);
        auto w = std::make_unique<Window>();
        w->controller = engine::createViewController(400, 300, project);
        if (!w->controller)
            return nullptr;
        w->window = std::make_unique<QWidget>();
        w->window->resize(400, 300);
        auto *layout = new QVBoxLayout(w->window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(engine::viewNativeWindow(engine::controllerView(w->controller)));
        return w;
    }

    static bool settle(QWidget *window)
    {
        // Let the shown window finish its own first paint, so later frames come only on request.
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        QTest::qWait(50);
        return true;
    }

    // Kept for the whole run, as a host keeps its one controller: releasing the last controller
    // ends Qt.
    std::unique_ptr<Window> keepQtUp_;

private Q_SLOTS:
    void initTestCase()
    {
        keepQtUp_ = makeWindow();
        QVERIFY(keepQtUp_);
    }

    void cleanupTestCase() { keepQtUp_.reset(); }

    void callbackWhileHidden()
    {
        auto w = makeWindow();
        QVERIFY(w);
        int frames = 0;
        engine::setNextFrameCallback(w->engine(), [&] { ++frames; });
        QTRY_COMPARE_WITH_TIMEOUT(frames, 1, 2000);
        QTest::qWait(50);
        QCOMPARE(frames, 1); // once, not on every frame after
    }

    void callbackOnAShownStillWindow()
    {
        auto w = makeWindow();
        QVERIFY(w);
        w->window->show();
        QVERIFY(settle(w->window.get()));
        int frames = 0;
        engine::setNextFrameCallback(w->engine(), [&] { ++frames; });
        QTRY_COMPARE_WITH_TIMEOUT(frames, 1, 2000);
    }

    void callbackRegisteredFromACallbackWaitsForTheNextFrame()
    {
        auto w = makeWindow();
        QVERIFY(w);
        w->window->show();
        QVERIFY(settle(w->window.get()));
        int first = 0, second = 0;
        engine::setNextFrameCallback(w->engine(), [&] {
            ++first;
            engine::setNextFrameCallback(w->engine(), [&] { ++second; });
            QCOMPARE(second, 0);
        });
        QTRY_COMPARE_WITH_TIMEOUT(second, 1, 2000);
        QCOMPARE(first, 1);
    }

    void firstFrameShowsTheHostWindow()
    {
        // What the host does at start-up: show the window on the engine's first frame.
        auto w = makeWindow();
        QVERIFY(w);
        engine::setNextFrameCallback(w->engine(), [&] { w->window->show(); });
        engine::forceRedraw(w->controller);
        QTRY_VERIFY_WITH_TIMEOUT(w->window->isVisible(), 2000);
    }
};

int main(int argc, char **argv)
{
    engine::initialize(argc, argv);
    TstEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_engine.moc"
