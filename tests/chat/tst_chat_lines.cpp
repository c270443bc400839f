// Lines that set the room's Arabic words beside nicknames read right to left whatever the
// nickname's first letter, on a painter or a widget of either direction; and the desktop join
// and leave pills show their time after the words, in grey.

#include "platform/base/bidi_text.h"
#include "platform/ui/fonts.h"
#include "room/chat/chat_row_delegate.h"
#include "room/chat/chat_row_model.h"
#include "room/desktop/desktop_room_rules.h"
#include "tests/chat/chat_fixture.h"
#include "tests/support/test_env.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

using namespace tilmo;
using namespace tilmo::test;

namespace {

// What goes wrong with the reading order of `shown` on one line in a paragraph of `base`
// direction: `parts`, in reading order, must stand from right to left. Empty when nothing.
QString readingOrderFault(const QString &shown, const QStringList &parts, Qt::LayoutDirection base)
{
    QTextLayout layout(shown, ui::cairo(14, 700));
    QTextOption option;
    option.setTextDirection(base);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(4000);
    layout.endLayout();
    qreal previousLeft = std::numeric_limits<qreal>::max();
    int from = 0;
    for (const QString &part : parts) {
        const int at = int(shown.indexOf(part, from));
        if (at < 0)
            return QStringLiteral("\"%1\" is not in the line").arg(part);
        from = at + int(part.size());
        // Where the part's glyphs are drawn.
        QRectF box;
        for (const QGlyphRun &run : layout.glyphRuns(at, int(part.size())))
            box |= run.boundingRect();
        if (box.isEmpty())
            return QStringLiteral("\"%1\" draws nothing").arg(part);
        const qreal left = box.left();
        const qreal right = box.right();
        if (right > previousLeft + 0.5)
            return QStringLiteral("\"%1\" does not stand left of the part before it").arg(part);
        previousLeft = left;
    }
    return {};
}

QString bothDirectionsFault(const QString &shown, const QStringList &parts)
{
    for (Qt::LayoutDirection base : {Qt::LeftToRight, Qt::RightToLeft}) {
        const QString fault = readingOrderFault(shown, parts, base);
        if (!fault.isEmpty())
            return fault + (base == Qt::LeftToRight ? " (left to right)" : " (right to left)");
    }
    return {};
}

PresenceUser userNamed(const QString &nickname)
{
    return PresenceUser(QJsonObject{{"id", "u-1"}, {"nickname", nickname}, {"role", "admin"}});
}

bool isGreyInk(QRgb c)
{
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi > 60 && hi - lo < 16;
}

// The words and icon in full green; the pill's border is the same green at alpha 115.
bool isGreenInk(QRgb c)
{
    return qGreen(c) > 170 && qGreen(c) > qRed(c) + 80;
}
} // namespace

class TestChatLines : public QObject
{
    Q_OBJECT
    std::unique_ptr<ChatRoom> room;

private Q_SLOTS:
    void initTestCase()
    {
        initAppEnvironment();
        room = std::make_unique<ChatRoom>();
    }
    void cleanupTestCase() { room.reset(); }

    void nicknameLinesReadRightToLeft_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("line");
        const QStringList nicknames{"sara_admin", "سامي", "x58", "ali.", "Dr. نور"};
        const QStringList lines{
            "join",        "leave", "private name", "mention notice", "private bubble hidden",
            "private hint"};
        for (const QString &line : lines)
            for (const QString &nickname : nicknames)
                QTest::addRow("%s, %s", qPrintable(line), qPrintable(nickname)) << nickname << line;
    }

    void nicknameLinesReadRightToLeft()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, line);
        QString shown;
        QStringList parts;
        if (line == "join" || line == "leave") {
            const auto type =
                line == "join" ? SystemChatLine::Type::Join : SystemChatLine::Type::Leave;
            const SystemChatLine made =
                SystemChatLine::make(type, userNamed(nickname), 1, "2026-01-01T10:00:00Z");
            shown = systemLineText(made);
            parts = {nickname, line == "join" ? "انضم إلى الغرفة" : "غادر الغرفة"};
            QCOMPARE(bidi::withoutControls(shown), made.body());
        } else if (line == "private name") {
            shown = chatRowNameText(
                RoomChatMessage(chatMessage("1", "u-1", "2026-01-01T10:00:00Z",
                                            {{"nickname", nickname}, {"recipient_id", "me"}})));
            parts = {nickname, "(خاص)"};
        } else if (line == "mention notice") {
            room->channel().push("chat:mention",
                                 QJsonObject{{"fromNickname", nickname}, {"body", "@سامي أهلاً"}});
            shown = (*room)->banners().micNotice();
            parts = {"🔔", nickname, "عملك منشن:", "@سامي أهلاً"};
        } else if (line == "private bubble hidden") {
            (*room)->hidePrivateBubble("u-1", nickname);
            shown = (*room)->banners().micNotice();
            parts = {"تم إخفاء فقاعة الخاص لـ", nickname};
        } else {
            room->seam().privateChat([&](PrivateChatData &d) {
                d.privateMode = true;
                d.peerId = "u-1";
                d.peerNickname = nickname;
            });
            shown = desktoproom::composeTarget(room->state()).hint;
            parts = {"رسالة خاصة إلى", nickname, "..."};
        }
        const QString fault = bothDirectionsFault(shown, parts);
        QVERIFY2(fault.isEmpty(), qPrintable(fault + ": " + shown));
    }

    // The desktop pill: icon, words, then the time in grey at the reading end, on the pill's
    // own faint fill.
    void desktopPillShowsItsTimeInGreyAfterTheWords_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("Latin name, right to left list") << "sara_admin" << true;
        QTest::newRow("Latin name, left to right list") << "sara_admin" << false;
        QTest::newRow("Arabic name") << "سامي" << false;
    }

    void desktopPillShowsItsTimeInGreyAfterTheWords()
    {
        QFETCH(QString, nickname);
        QFETCH(bool, rtl);
        const SystemChatLine line =
            SystemChatLine::make(SystemChatLine::Type::Join, userNamed(nickname), 1,
                                 QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        QVERIFY(!chatRowTime(line.createdAt()).isEmpty());
        ChatRow row;
        row.kind = ChatRowKind::System;
        row.key = line.id();
        row.message = line;
        ChatRowDelegate delegate(kDesktopChatRows);
        const QRect rect(0, 0, 700, 40);
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            delegate.paint(p, rect, row, rtl, 0, 0);
        }
        saveScreenshot(image, QStringLiteral("chat_join_pill_%1")
                                  .arg(QTest::currentDataTag())
                                  .replace(QLatin1Char(' '), QLatin1Char('_')));
        const int mid = rect.height() / 2;
        int greyLeft = rect.width(), greyRight = -1, greenLeft = rect.width();
        for (int x = 0; x < rect.width(); ++x) {
            for (int y = mid - 7; y <= mid + 7; ++y) {
                const QRgb c = image.pixel(x, y);
                if (isGreyInk(c)) {
                    greyLeft = std::min(greyLeft, x);
                    greyRight = std::max(greyRight, x);
                } else if (isGreenInk(c)) {
                    greenLeft = std::min(greenLeft, x);
                }
            }
        }
        QVERIFY2(greyRight >= 0, "no grey time in the pill");
        // The time ends the line: all of it left of the green words and icon.
        QVERIFY2(greyRight < greenLeft, qPrintable(QStringLiteral("grey %1…%2, green from %3")
                                                       .arg(greyLeft)
                                                       .arg(greyRight)
                                                       .arg(greenLeft)));
        // The fill: the join green at alpha 0x22 over the black ground, just inside the edge.
        int edge = 0;
        while (edge < rect.width() && qGreen(image.pixel(edge, mid)) < 40)
            ++edge;
        const QRgb fill = image.pixel(edge + 8, mid);
        QVERIFY2(std::abs(qGreen(fill) - 0xFF * 0x22 / 255) <= 2,
                 qPrintable(QStringLiteral("fill %1").arg(fill, 8, 16)));
    }
};

QTEST_MAIN(TestChatLines)
#include "tst_chat_lines.moc"
