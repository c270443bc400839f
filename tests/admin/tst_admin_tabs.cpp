#include "admin/admin_kit.h"
#include "admin/admin_panel.h"
#include "platform/ui/app_frame.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/overlay.h"
#include "tests/admin/fake_admin_call.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

using namespace tilmo;
using namespace tilmo::admin;
using tilmo::test::FakeAdminBackend;
using tilmo::test::jsonObject;

namespace {
// The panel over scripted replies, for what the tabs show of odd records.
struct Fixture
{
    std::shared_ptr<FakeAdminBackend> backend = std::make_shared<FakeAdminBackend>();
    std::unique_ptr<ui::AppFrame> frame;
    QPointer<AdminPanel> panel;
    QStringList themes;

    void open(QSize window = {1280, 720})
    {
        frame = std::make_unique<ui::AppFrame>();
        frame->setLayoutDirection(Qt::RightToLeft);
        frame->resize(window);
        frame->show();
        auto config = FakeAdminBackend::config(backend, QStringLiteral("1"));
        config.onThemeChanged = [this](const QString &key) {
            themes << key;
        };
        panel = new AdminPanel(std::move(config));
        ui::OverlayOptions options;
        options.placement = ui::OverlayOptions::Placement::Fill;
        frame->overlay()->open(panel, options);
    }
    bool idle() const { return panel && !panel->state().loading() && !panel->state().busy(); }
};

QStringList shownTexts(QWidget *root)
{
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible())
            out << l->text();
    for (ui::ElidedLabel *l : root->findChildren<ui::ElidedLabel *>())
        if (l->isVisible())
            out << QString(l->text()).remove(QChar(0x200E)); // direction marks are not text

    return out;
}

QList<QAbstractButton *> shownButtons(QWidget *root, const QString &name)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->isVisible() && (b->text() == name || b->toolTip() == name ||
                               b->accessibleName() == name || b->objectName() == name))
            out << b;
    return out;
}

QAbstractButton *shownButton(QWidget *root, const QString &name)
{
    QList<QAbstractButton *> found;
    test::waitUntil([&] { return !(found = shownButtons(root, name)).isEmpty(); });
    return found.value(0);
}

// Saves the text dialog on top with `text` typed into its field.
void saveTopDialog(QWidget *context, const QString &text)
{
    QWidget *dialog = topDialog(context);
    QVERIFY(dialog && dialog->objectName() == QStringLiteral("adminTextEditDialog"));
    auto *field = dialog->findChild<AdminTextField *>();
    field->setText(text);
    shownButton(dialog, QStringLiteral("حفظ"))->click();
}
} // namespace

class TstAdminTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initAppEnvironment(); }

    void ownerTabRoomsDevicesAndAudit()
    {
        Fixture f;
        QJsonArray audit;
        for (int i = 0; i < 40; ++i)
            audit.append(QJsonObject{{"action", QStringLiteral("a%1").arg(i)}});
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","rooms":[
            {"id":1,"name":"Lounge"},{"id":2,"name":"Gulf","closed":"true"},
            {"id":3,"name":"Box","closed":true}]})");
        f.backend->replies["/owner/devices"] = QJsonArray{QJsonObject{{"id", "d1"}}};
        f.backend->replies["/audit"] = audit;
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        QVERIFY(shownButton(f.panel, QStringLiteral("حذف الغرفة")));
        const QStringList texts = shownTexts(f.panel);
        QVERIFY(texts.contains(QStringLiteral("🏠 إدارة الغرف (3)")));
        // The text "true" is not the flag.
        QVERIFY(texts.contains(QStringLiteral("#2 • Gulf 🟢")));
        QVERIFY(texts.contains(QStringLiteral("#3 • Box 🔒")));
        // Every room but the panel's own can go.
        QCOMPARE(shownButtons(f.panel, QStringLiteral("حذف الغرفة")).size(), 2);
        QVERIFY(texts.contains(QStringLiteral("جهاز")));
        QVERIFY(texts.contains(QStringLiteral("📜 سجل الرقابة (آخر 40 عملية)")));
        QCOMPARE(texts.filter(QRegularExpression(QStringLiteral("^a\\d+ — $"))).size(), 25);

        // Revoking a device needs no confirmation.
        f.backend->log.clear();
        shownButtons(f.panel, QStringLiteral("إلغاء")).first()->click();
        QTRY_VERIFY(f.idle());
        QCOMPARE(f.backend->log.first(), QStringLiteral("POST /owner/devices/revoke"));
        QCOMPARE(f.backend->bodies.last(), QJsonObject({{"id", "d1"}}));
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم إلغاء الجهاز"));
    }

    void ownerTabKeepsTheLastRoom()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"owner","rooms":[{"id":9,"name":"Only"}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("#9 • Only 🟢")));
        QVERIFY(shownButtons(f.panel, QStringLiteral("حذف الغرفة")).isEmpty());
    }

    void ownerTabTextsAreTrimmedOrDropped()
    {
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","rooms":[{"id":1}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("owner");
        shownButton(f.panel, QStringLiteral("إنشاء غرفة جديدة"))->click();
        saveTopDialog(f.panel, QStringLiteral("  سهرة  "));
        QTRY_VERIFY(f.idle() && !f.panel->state().notice().isEmpty());
        QCOMPARE(f.backend->bodies.last(), QJsonObject({{"name", "سهرة"}}));
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم إنشاء الغرفة:   سهرة  "));

        f.backend->log.clear();
        shownButton(f.panel, QStringLiteral("إرسال إعلان عام لجميع الغرف"))->click();
        saveTopDialog(f.panel, QStringLiteral("   "));
        QTest::qWait(30);
        QVERIFY(f.backend->emits.isEmpty());
        shownButton(f.panel, QStringLiteral("إرسال إعلان عام لجميع الغرف"))->click();
        saveTopDialog(f.panel, QStringLiteral(" مرحبا "));
        QTRY_VERIFY(f.idle() && !f.backend->emits.isEmpty());
        QCOMPARE(f.backend->emits, QStringList{"announce:create"});
        QCOMPARE(f.backend->payloads.last(), QJsonObject({{"body", "مرحبا"}, {"scope", "global"}}));
    }

    void roomTabReadsMissingFlagsAsTheyCount()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open({420, 800});
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        QVERIFY(shownButton(f.panel, QStringLiteral("بنفسجي ملكي")));
        QVERIFY(shownButtons(f.panel, QStringLiteral("بنفسجي ملكي")).first()->isEnabled());
        const QStringList texts = shownTexts(f.panel);
        QVERIFY(texts.contains(QStringLiteral("متاحة للجميع")));
        QVERIFY(texts.contains(QStringLiteral("لا توجد رسالة ترحيب")));
        auto *open = shownButtons(f.panel, QStringLiteral("الغرفة مفتوحة للدخول")).value(0);
        auto *toggle = qobject_cast<AdminSwitch *>(open);
        QVERIFY(toggle && toggle->isOn());

        toggle->click();
        QVERIFY2(toggle->isOn(), "the switch waits for the server");
        QTRY_VERIFY(f.idle());
        QCOMPARE(f.backend->bodies.last(),
                 QJsonObject({{"roomId", "1"}, {"changes", QJsonObject{{"closed", true}}}}));
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم إغلاق الغرفة"));
        QVERIFY(f.themes.isEmpty());
    }

    void roomTabEditDialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path"); // empty: nothing is sent
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("blank name") << "اسم الغرفة"
                                    << "   "
                                    << "" << QJsonObject() << "";
        QTest::newRow("name trimmed")
            << "اسم الغرفة"
            << " مجلس "
            << "/admin/room"
            << QJsonObject{{"roomId", "1"}, {"changes", QJsonObject{{"name", "مجلس"}}}}
            << "تم تغيير اسم الغرفة";
        QTest::newRow("blank description")
            << "وصف الغرفة"
            << "  "
            << "/admin/room"
            << QJsonObject{{"roomId", "1"}, {"changes", QJsonObject{{"description", ""}}}}
            << "تم تحديث الوصف";
        QTest::newRow("empty welcome switches it on")
            << "نص رسالة الترحيب"
            << ""
            << "/admin/room"
            << QJsonObject{{"roomId", "1"},
                           {"changes",
                            QJsonObject{{"welcome_enabled", true}, {"welcome_message", ""}}}}
            << "تم تحديث رسالة الترحيب";
        QTest::newRow("password of blanks")
            << "كلمة مرور الغرفة"
            << "  "
            << "/admin/password" << QJsonObject{{"roomId", "1"}, {"password", "  "}}
            << "تم تعيين كلمة مرور للغرفة";
        QTest::newRow("no password")
            << "كلمة مرور الغرفة"
            << ""
            << "/admin/password" << QJsonObject{{"roomId", "1"}, {"password", ""}}
            << "تم إلغاء كلمة مرور الغرفة";
        QTest::newRow("no background")
            << "خلفية مخصصة (رابط)"
            << ""
            << "/admin/room"
            << QJsonObject{{"roomId", "1"}, {"changes", QJsonObject{{"background_url", ""}}}}
            << "تم تحديث الخلفية";
    }

    void roomTabEditDialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, notice);
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","rooms":[{"id":1,"name":"Lounge"}]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        shownButton(f.panel, button)->click();
        f.backend->log.clear();
        f.backend->bodies.clear();
        saveTopDialog(f.panel, typed);
        if (path.isEmpty()) {
            QTest::qWait(30);
            QVERIFY(f.backend->log.isEmpty());
            return;
        }
        QTRY_VERIFY(f.idle() && !f.backend->log.isEmpty());
        QCOMPARE(f.backend->log.first(), QStringLiteral("POST ") + path);
        QCOMPARE(f.backend->bodies.first(), body);
        QCOMPARE(f.panel->state().notice(), notice);
    }

    void roomTabWithoutRoomsSaysSo()
    {
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"owner","rooms":[]})");
        f.open();
        QTRY_VERIFY(f.idle());
        f.panel->state().setTab("room");
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("لا توجد بيانات للغرفة")));
        QVERIFY(shownButtons(f.panel, QStringLiteral("بنفسجي ملكي")).isEmpty());
    }

    void moderationRowsOfOddRecords()
    {
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"admin","permissions":["unban"],
            "sessions":[{"id":"s1","nickname":"Ali","role_code":"emperor","ip":"1.2.3.4"},
                        {"id":"s2","nickname":"Mona","role_code":"admin"}, 5]})");
        f.backend->replies["/admin/sanctions"] =
            QJsonArray{QJsonObject{{"id", 7}, {"kind", "nickname"}}};
        f.open();
        QTRY_VERIFY(f.idle());
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("👥 المتواجدون الآن (2)")));
        const QStringList texts = shownTexts(f.panel);
        QVERIFY(texts.contains(QStringLiteral("emperor  •  1.2.3.4 (-)")));
        QVERIFY(texts.contains(QStringLiteral("Moderator")));
        // A ban without a name is titled by its kind; without a reason the line ends in " • ".
        QVERIFY(texts.contains(QStringLiteral("🚫 المحظورون حالياً (1)")));
        QCOMPARE(texts.count(QStringLiteral("nickname")), 1);
        QVERIFY(texts.contains(QStringLiteral("nickname • ")));
        // No "kick" or "text.user_mute", no "mic.mode": no row buttons, chips shown but off.
        QVERIFY(shownButtons(f.panel, QStringLiteral("طرد / حظر")).isEmpty());
        QVERIFY(shownButtons(f.panel, QStringLiteral("منع الكتابة")).isEmpty());
        QVERIFY(!shownButton(f.panel, QStringLiteral("حر"))->isEnabled());
        QVERIFY(shownButtons(f.panel, QStringLiteral("clearChat")).isEmpty());

        f.panel->state().setSessionQuery(QStringLiteral("  "));
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("👥 المتواجدون الآن (2)")));
        f.panel->state().setSessionQuery(QStringLiteral("zz"));
        QTRY_VERIFY(shownTexts(f.panel).contains(QStringLiteral("👥 المتواجدون الآن (0)")));

        shownButton(f.panel, QStringLiteral("فك الحظر"))->click();
        QTRY_VERIFY(f.idle());
        QCOMPARE(f.backend->bodies.last(), QJsonObject({{"id", 7}}));
        QCOMPARE(f.panel->state().notice(), QStringLiteral("تم فك الحظر بنجاح"));
    }

    void noBansCardWithoutUnban()
    {
        Fixture f;
        f.backend->replies["/admin/state"] =
            jsonObject(R"({"role":"master","permissions":["kick"]})");
        f.open();
        QTRY_VERIFY(f.idle());
        QTest::qWait(20);
        const QStringList texts = shownTexts(f.panel);
        QVERIFY(texts.filter(QStringLiteral("المحظورون")).isEmpty());
        QVERIFY(!f.backend->log.contains(QStringLiteral("GET /admin/sanctions")));
    }

    void unknownRoleShowsItsCode()
    {
        Fixture f;
        f.backend->replies["/admin/state"] = jsonObject(R"({"role":"emperor"})");
        f.open();
        QTRY_VERIFY(f.idle());
        bool shown = false;
        for (QLabel *l : f.panel->findChildren<QLabel *>())
            shown |= l->text().contains(QStringLiteral("emperor")) &&
                     l->text().contains(QStringLiteral("#ffffd56b"));
        QVERIFY(shown);
    }
};

QTEST_MAIN(TstAdminTabs)
#include "tst_admin_tabs.moc"
