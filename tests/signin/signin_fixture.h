#pragma once

// What the sign-in screen tests share: a store and a sign-in callback the test scripts, and
// a window that shows one sign-in screen above a base route.

#include "platform/base/failure.h"
#include "platform/store/key_value_store.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "shell/identity_login.h"
#include "shell/session_records.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace tilmo::test {

// Holds waiting tasks until it is opened.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen() const { return open_; }
    void close() { open_ = false; }
    void open()
    {
        open_ = true;
        Q_EMIT opened();
    }
    QCoro::Task<> pass()
    {
        if (!open_)
            co_await qCoro(this, &Gate::opened);
    }

Q_SIGNALS:
    void opened();

private:
    bool open_ = true;
};

// Values in memory; reads can be held at a gate, and an operation ("read <key>",
// "write <key>", "remove <key>", or just "read" / "write" for any key) can be made to fail. An
// update of several keys counts as a write of each key it changes.
class ScriptedStore : public KeyValueStore
{
public:
    QHash<QString, QString> values;
    QStringList log;
    QStringList failOn;
    Gate readGate;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await readGate.pass();
        step(QStringLiteral("read"), key);
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        step(QStringLiteral("write"), key);
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        step(QStringLiteral("remove"), key);
        values.remove(key);
        co_return;
    }
    QCoro::Task<> update(std::function<void(Values &)> change) override
    {
        Values changed = values;
        change(changed);
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            if (!values.contains(it.key()) || values.value(it.key()) != it.value())
                step(QStringLiteral("write"), it.key());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (!changed.contains(it.key()))
                step(QStringLiteral("remove"), it.key());
        values = std::move(changed);
        co_return;
    }

private:
    void step(const QString &verb, const QString &key)
    {
        const QString op = verb + QLatin1Char(' ') + key;
        log << op;
        if (failOn.contains(op) || failOn.contains(verb))
            throw Failure(QStringLiteral("Exception: store unavailable"));
    }
};

// The lobby's callback as a test drives it: records each body, can hold the reply at a gate,
// and answers with `reply` or fails with `failWith`.
struct ScriptedLogin
{
    QList<LoginRequest> requests;
    Gate gate;
    QString failWith;
    QJsonObject reply{{QStringLiteral("id"), QStringLiteral("s_1")},
                      {QStringLiteral("token"), QStringLiteral("t0k")},
                      {QStringLiteral("nickname"), QStringLiteral("نور")},
                      {QStringLiteral("avatar"), 1},
                      {QStringLiteral("role"), QStringLiteral("visitor")}};

    SignInCallback callback();
};

inline QCoro::Task<SessionInfo> runScriptedLogin(ScriptedLogin *script, LoginRequest request)
{
    script->requests << request;
    co_await script->gate.pass();
    if (!script->failWith.isEmpty())
        throw Failure(script->failWith);
    co_return SessionInfo(script->reply);
}

inline SignInCallback ScriptedLogin::callback()
{
    return [this](LoginRequest request) {
        return runScriptedLogin(this, std::move(request));
    };
}

inline RoomInfo makeRoom(const QJsonValue &id, bool isProtected = false,
                         const QString &name = QStringLiteral("سهرة الخليج"))
{
    return RoomInfo(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("description"), QStringLiteral("طرب وشعر")},
                                {QStringLiteral("online_count"), 5},
                                {QStringLiteral("mic_count"), 6},
                                {QStringLiteral("protected"), isProtected}});
}

// One sign-in screen in a window, above a base route it pops back to.
struct ScreenHost
{
    std::unique_ptr<ui::AppFrame> frame;
    QPointer<IdentityLogin> screen;
    IdentityLogin *opened = nullptr; // compared with the finished routes after it is gone
    std::unique_ptr<QSignalSpy> finished;

    IdentityLogin *open(const RoomInfo &room, const QString &server, SignInCallback login,
                        QSize size = {1280, 800})
    {
        close();
        frame = std::make_unique<ui::AppFrame>();
        frame->resize(size);
        frame->show();
        frame->navigator()->pushRoute(new QWidget, ui::Transition::none());
        finished = std::make_unique<QSignalSpy>(frame->navigator(), &ui::Navigator::routeFinished);
        opened = new IdentityLogin(room, server, std::move(login));
        screen = opened;
        frame->navigator()->pushRoute(opened, ui::Transition::none());
        return opened;
    }

    void close()
    {
        finished.reset();
        frame.reset();
        screen.clear();
        opened = nullptr;
    }

    // The saved sign-ins were read, or their read failed.
    bool settled()
    {
        return waitUntil(
            [this] { return screen && (screen->loaded() || !screen->errorText().isEmpty()); });
    }

    bool closedScreen() const
    {
        for (const QList<QVariant> &args : *finished)
            if (args.at(0).value<QWidget *>() == opened)
                return true;
        return false;
    }
    // What the screen was popped with (an invalid QVariant when nothing).
    QVariant result() const
    {
        for (const QList<QVariant> &args : *finished)
            if (args.at(0).value<QWidget *>() == opened)
                return args.at(1);
        return {};
    }
    bool waitClosed()
    {
        return waitUntil([this] { return closedScreen(); });
    }

    template<typename T> T *child(const char *name) const
    {
        return screen ? screen->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    QLineEdit *field(const char *name) const { return child<QLineEdit>(name); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QAction *action(const char *name) const { return child<QAction>(name); }

    void click(QWidget *w, QPoint at = {}) const
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
    void type(const char *name, const QString &text) const { typeInto(field(name), text); }
    // Key by key, as typed (QTest::keyClicks only takes Latin-1).
    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
    }
};

} // namespace tilmo::test
