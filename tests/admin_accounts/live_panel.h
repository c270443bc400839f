/*
 * Signs in to a backend double and gives a test a loaded admin panel state with a host widget for
 * one tab. The constructor logs in, builds the panel's config around the returned token and waits
 * for the first load, so a tab added with show() starts with data. Tests then press painted
 * targets with tap() and read what reached the double with bodiesOf(). The static signIn() and
 * config() offer the same login and requests to a test that builds a whole panel itself.
 */
#pragma once

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/painted_list.h"
#include "platform/base/config.h"
#include "shell/api.h"
#include "tests/admin_accounts/dialog_driver.h"
#include "tests/support/await.h"
#include "tests/support/backend_double.h"
#include "tests/support/totp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace tilmo::test {

// The panel's state signed in to the backend double as one seeded account, with one tab of
// it shown in a 1280×720 window. Requests go through the real REST client with the token.
struct LivePanel
{
    // `username` "tilmo_owner" signs in as the owner with a fresh one-time code.
    LivePanel(BackendDouble &backend, const QString &username, const QString &password)
    {
        // The same body as in signIn(); a change to the login belongs in both.
        QJsonObject login{
            {"roomId", 1}, {"type", "member"}, {"nickname", username}, {"password", password}};
        if (username == u"tilmo_owner") {
            login["type"] = "owner";
            login["otp"] = ownerCode();
        }
        token = backend.post("/login", login).toObject().value("token").toString();
        admin::AdminPanelConfig config;
        const QString t = token;
        // Keeps a missing body apart from an empty object: nullopt goes on as nullopt, while `{}`
        // is sent as a JSON value.
        config.call = [t](QString path, std::optional<QJsonObject> data) {
            return data ? api(std::move(path), QJsonValue(*data), t)
                        : api(std::move(path), std::nullopt, t);
        };
        config.roomId = QStringLiteral("1");
        config.baseUrl = backendBaseUrl();
        // Holds `this`, so the object must stay at one address while the state lives.
        config.onPreviewEntrance = [this](const QString &tier, const QString &nickname) {
            previews << tier + QLatin1Char('|') + nickname;
        };
        state = std::make_unique<admin::AdminPanelState>(std::move(config));
        host = new QWidget(&window.frame);
        host->setGeometry(0, 0, 1280, 720);
        host->setStyleSheet(QStringLiteral("background: #0E0624;"));
        new QVBoxLayout(host);
        host->layout()->setContentsMargins(0, 0, 0, 0);
        host->show();
        context.host = host;
        await(state->load());
    }
    // Runs before the members are destroyed, so the tab goes while the state, context and window
    // it was built on still exist.
    ~LivePanel() { delete host; }

    static QString signIn(BackendDouble &backend, const QString &username, const QString &password)
    {
        QJsonObject login{
            {"roomId", 1}, {"type", "member"}, {"nickname", username}, {"password", password}};
        if (username == u"tilmo_owner") {
            login["type"] = "owner";
            login["otp"] = ownerCode();
        }
        return backend.post("/login", login).toObject().value("token").toString();
    }

    // The panel's values for room 1 with requests over `token`.
    static admin::AdminPanelConfig config(const QString &token)
    {
        admin::AdminPanelConfig c;
        c.call = [token](QString path, std::optional<QJsonObject> data) {
            return data ? api(std::move(path), QJsonValue(*data), token)
                        : api(std::move(path), std::nullopt, token);
        };
        // Answers null without sending anything.
        c.event = [](QString, QJsonObject) -> QCoro::Task<QJsonValue> {
            co_return QJsonValue();
        };
        c.roomId = QStringLiteral("1");
        c.baseUrl = backendBaseUrl();
        return c;
    }

    // The layout makes `host` the tab's parent, and so its owner. Handling the pending events lays
    // the tab out before a test asks for target rectangles.
    void show(QWidget *tab)
    {
        host->layout()->addWidget(tab);
        QCoreApplication::processEvents();
    }

    // Clicks target `id` of `row` in a painted list.
    static void tap(admin::PaintedList *list, int row, int id)
    {
        // A failed check here records the failure and leaves just this helper; the calling test
        // runs on.
        const QRect r = list->targetRect(row, id);
        QVERIFY2(!r.isEmpty(), "no such target");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The bodies the double received on `path`, oldest first.
    static QList<QJsonObject> bodiesOf(BackendDouble &backend, const QString &path)
    {
        // A body that is not a JSON object comes out as an empty object, so it still counts in the
        // size.
        QList<QJsonObject> out;
        for (const QJsonValue &r : backend.requests()) {
            const QJsonObject o = r.toObject();
            if (o.value("path").toString() == path && o.value("method").toString() == u"POST")
                out << QJsonDocument::fromJson(o.value("body").toString().toUtf8()).object();
        }
        return out;
    }

    QString token;
    Window window;
    QWidget *host = nullptr;
    std::unique_ptr<admin::AdminPanelState> state;
    admin::AdminPanelContext context;
    // Entries have the form "tier|nickname".
    QStringList previews;
};

} // namespace tilmo::test
