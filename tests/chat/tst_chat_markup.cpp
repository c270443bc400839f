// Other people's text on every kind of chat row, in the standard rows and the desktop list:
// markup shows as typed (no styled red text, no local picture pulled in, an entity left as
// its characters); and picture messages load only from the backend, others showing a
// placeholder without a fetch.

#include "platform/base/config.h"
#include "platform/io/network_image.h"
#include "room/chat/chat_row_delegate.h"
#include "room/chat/chat_row_model.h"
#include "room/state/chat_rules.h"
#include "tests/chat/chat_fixture.h"
#include "tests/support/test_env.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace tilmo;
using namespace tilmo::test;

namespace {
constexpr int kRowWidth = 640;

bool isRed(QRgb c)
{
    return qAlpha(c) > 200 && qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

int redPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += isRed(image.pixel(x, y));
    return n;
}

// The columns that hold any paint.
int inkWidth(const QImage &image)
{
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

const ChatRowStyle &styleOf(bool desktop)
{
    return desktop ? kDesktopChatRows : kStandardChatRows;
}

QImage paintRow(const RoomChatMessage &message, bool desktop,
                const QList<RoomChatMessage> &chat = {}, bool privateMode = false)
{
    ChatRowDelegate delegate(styleOf(desktop));
    ChatRowContext context;
    context.privateMode = privateMode;
    context.mySessionId = QStringLiteral("me");
    context.findMessage = [chat](const QString &id) -> std::optional<RoomChatMessage> {
        for (const RoomChatMessage &m : chat)
            if (m.id() == id)
                return m;
        return std::nullopt;
    };
    delegate.setContext(context);
    const ChatRow row = ChatRowModel::rowFor(message);
    const int height = delegate.heightFor(row, kRowWidth);
    QImage image(kRowWidth, std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    delegate.paint(p, image.rect(), row, true, 0, 0);
    p.end();
    return image;
}

RoomChatMessage message(const QString &id, QJsonObject fields)
{
    return RoomChatMessage(chatMessage(id, "s1", "2026-01-01T10:00:00.000Z", std::move(fields)));
}
} // namespace

class TstChatMarkup : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString redPicture;

    // Red text and a red picture, if the text were read as markup.
    QString markup() const
    {
        return QStringLiteral("<b style=\"color:#ff0000;font-size:40px\">RED</b>"
                              "<font color=\"#ff0000\">RED</font>"
                              "<img src=\"file://%1\" width=\"120\" height=\"60\">")
            .arg(redPicture);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        QVERIFY(dir.isValid());
        redPicture = dir.filePath(QStringLiteral("red.png"));
        QImage red(120, 60, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        QVERIFY(red.save(redPicture));
    }

    // The detector itself: the same markup read as rich text paints red.
    void richTextWouldPaintRed()
    {
        QLabel label;
        label.setTextFormat(Qt::RichText);
        label.setText(markup());
        label.resize(label.sizeHint());
        QVERIFY(redPixels(label.grab().toImage()) > 100);
    }

    void markupShowsAsTyped_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("path");
        for (bool desktop : {false, true})
            for (const char *path :
                 {"public", "private", "mention", "reply", "system line", "sender name"})
                QTest::addRow("%s, %s", desktop ? "desktop list" : "standard rows", path)
                    << desktop << QString::fromLatin1(path);
    }

    void markupShowsAsTyped()
    {
        QFETCH(bool, desktop);
        QFETCH(QString, path);
        // One row of the path carrying `body` (and the chat it is read in, for answers).
        auto rowWith =
            [&](const QString &body) -> std::pair<RoomChatMessage, QList<RoomChatMessage>> {
            if (path == QLatin1String("public"))
                return {message("1", {{"body", body}}), {}};
            if (path == QLatin1String("private"))
                return {message("1", {{"body", body}, {"recipient_id", "me"}}), {}};
            if (path == QLatin1String("mention"))
                return {message("1", {{"body", QStringLiteral("@نور ") + body}}), {}};
            if (path == QLatin1String("reply")) {
                const RoomChatMessage answered =
                    message("0", {{"body", body}, {"nickname", QStringLiteral("<b>x</b>")}});
                return {message("1", {{"body", QStringLiteral("نعم")}, {"reply_id", "0"}}),
                        {answered}};
            }
            if (path == QLatin1String("system line"))
                return {SystemChatLine::make(
                            SystemChatLine::Type::Join,
                            PresenceUser(QJsonObject{{"id", "s9"}, {"nickname", body}}), 1,
                            QStringLiteral("2026-01-01T10:00:00.000Z")),
                        {}};
            return {message("1", {{"nickname", body}}), {}};
        };
        const bool privateMode = path == QLatin1String("private");

        const auto [styled, chat] = rowWith(markup());
        const QImage shown = paintRow(styled, desktop, chat, privateMode);
        QVERIFY(inkWidth(shown) > 0);
        QCOMPARE(redPixels(shown), 0);

        // An entity stays its four characters: far wider than the one it would stand for.
        const auto [entity, chat1] = rowWith(QStringLiteral("&lt;&lt;&lt;&lt;&lt;&lt;"));
        const auto [plain, chat2] = rowWith(QStringLiteral("<<<<<<"));
        const QImage entityShown = paintRow(entity, desktop, chat1, privateMode);
        const QImage plainShown = paintRow(plain, desktop, chat2, privateMode);
        QVERIFY(entityShown != plainShown);
        // The quote of an answer spans the row whatever it holds; elsewhere the text sets it.
        if (path == QLatin1String("reply"))
            return;
        const int entityWidth = inkWidth(entityShown);
        const int plainWidth = inkWidth(plainShown);
        QVERIFY2(entityWidth > plainWidth + 30,
                 qPrintable(QStringLiteral("%1 vs %2").arg(entityWidth).arg(plainWidth)));
    }

    void picturesLoadOnlyFromTheBackend_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("address"); // "-": refused
        const QString base = QStringLiteral("http://127.0.0.1:8787");
        QTest::newRow("a path on the backend") << base << "/media/a.png"
                                               << "http://127.0.0.1:8787/media/a.png";
        QTest::newRow("a path without its slash") << base << "media/a.png"
                                                  << "http://127.0.0.1:8787/media/a.png";
        QTest::newRow("the backend's own origin") << base << "http://127.0.0.1:8787/media/a.png"
                                                  << "http://127.0.0.1:8787/media/a.png";
        QTest::newRow("https on the backend's host") << base << "https://127.0.0.1/media/a.png"
                                                     << "https://127.0.0.1/media/a.png";
        QTest::newRow("another port over http") << base << "http://127.0.0.1:9999/a.png"
                                                << "-";
        QTest::newRow("another host") << base << "https://evil.example/a.png"
                                      << "-";
        QTest::newRow("another host over http") << base << "http://evil.example/a.png"
                                                << "-";
        QTest::newRow("a host hidden behind user info")
            << base << "http://127.0.0.1:8787@evil.example/a.png"
            << "-";
        QTest::newRow("a host that only starts like ours")
            << base << "https://127.0.0.1.evil.example/a.png"
            << "-";
        QTest::newRow("an https backend, plain http to it") << "https://api.tilmo.example"
                                                            << "http://api.tilmo.example/m.png"
                                                            << "-";
        QTest::newRow("an https backend, its own origin") << "https://api.tilmo.example"
                                                          << "https://API.tilmo.example/m.png"
                                                          << "https://API.tilmo.example/m.png";
        QTest::newRow("no body") << base << "  "
                                 << "";
    }

    void picturesLoadOnlyFromTheBackend()
    {
        QFETCH(QString, base);
        QFETCH(QString, body);
        QFETCH(QString, address);
        const std::optional<QString> got = chatPictureAddress(base, body);
        if (address == QLatin1String("-"))
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
        else
            QCOMPARE(got, std::optional<QString>(address));
    }

    // A refused picture draws its placeholder at once and is never asked for.
    void aRefusedPictureShowsItsPlaceholder()
    {
        setBackendBaseUrl(QStringLiteral("http://127.0.0.1:8787"));
        NetworkImages::instance().clear();
        const QString elsewhere = QStringLiteral("https://evil.example/spy.png");
        const RoomChatMessage foreign = message("1", {{"kind", "image"}, {"body", elsewhere}});
        const ChatRow row = ChatRowModel::rowFor(foreign);
        QVERIFY(row.kind == ChatRowKind::Image);
        QVERIFY(ChatRowDelegate::imageRefused(row));
        QVERIFY(ChatRowDelegate::imageUrl(row).isEmpty());
        bool asked = false;
        QObject::connect(&NetworkImages::instance(), &NetworkImages::settled, this,
                         [&](const QString &url, bool) { asked = asked || url == elsewhere; });
        const QImage refused = paintRow(foreign, false);
        // A fetch would settle, failing, well within this on a machine without that host.
        QTest::qWait(300);
        QVERIFY(!asked);
        QVERIFY(!NetworkImages::instance().hasFailed(elsewhere));

        // Unlike a picture on our own backend, still loading: its spinner, no caption.
        const RoomChatMessage ours =
            message("2", {{"kind", "image"}, {"body", QStringLiteral("/media/x.png")}});
        QVERIFY(!ChatRowDelegate::imageRefused(ChatRowModel::rowFor(ours)));
        const QImage loading = paintRow(ours, false);
        QCOMPARE(refused.size(), loading.size());
        QVERIFY(refused != loading);
        // The caption is text under the icon: more ink in the bubble's lower half.
        auto inkBelow = [](const QImage &image, int from) {
            int n = 0;
            for (int y = from; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) > 150;
            return n;
        };
        const int lower = refused.height() * 2 / 3;
        QVERIFY(inkBelow(refused, lower) > inkBelow(loading, lower));
    }
};

QTEST_MAIN(TstChatMarkup)
#include "tst_chat_markup.moc"
