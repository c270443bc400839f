#include "platform/base/bidi_text.h"
#include "platform/base/failure_text.h"
#include "platform/base/json_text.h"

#include <QGuiApplication>
#include <QTextLayout>
#include <QtTest>

using namespace tilmo;

namespace {
// The x of the cursor before `needle` when `text` is laid out on one line in a paragraph of
// the given direction (a left-to-right painter in the desktop room's fixed regions, a
// right-to-left widget, a text field's automatic direction).
qreal xBefore(const QString &text, const QString &needle, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, QGuiApplication::font());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    const qsizetype at = text.indexOf(needle);
    Q_ASSERT(at >= 0);
    return line.cursorToX(int(at));
}
} // namespace

class TstText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void integersInEveryDigitScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QStringLiteral("30") << qint64(30) << true;
        QTest::newRow("arabic-indic") << QStringLiteral("٥") << qint64(5) << true;
        QTest::newRow("arabic-indic several") << QStringLiteral("١٢٠") << qint64(120) << true;
        QTest::newRow("eastern arabic-indic") << QStringLiteral("۴۵") << qint64(45) << true;
        QTest::newRow("mixed scripts") << QStringLiteral("1٢۳") << qint64(123) << true;
        QTest::newRow("signed, spaced") << QStringLiteral("  -٧ ") << qint64(-7) << true;
        QTest::newRow("plus") << QStringLiteral("+۹") << qint64(9) << true;
        QTest::newRow("arabic decimal separator") << QStringLiteral("٣٫٥") << qint64(0) << false;
        QTest::newRow("letters") << QStringLiteral("٥x") << qint64(0) << false;
        QTest::newRow("sign alone") << QStringLiteral("-") << qint64(0) << false;
        QTest::newRow("empty") << QString() << qint64(0) << false;
        QTest::newRow("beyond 64 bits")
            << QStringLiteral("٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩") << qint64(0) << false;
        QTest::newRow("other script's digit") << QStringLiteral("५") << qint64(0) << false;
    }
    void integersInEveryDigitScript()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QFETCH(bool, valid);
        const auto n = parseIntegerText(text);
        QCOMPARE(n.has_value(), valid);
        if (valid)
            QCOMPARE(*n, expected);
    }

    // A line of the app's words that starts with a Latin value reads right to left: the
    // value stands at the right, before the Arabic words, in every kind of paragraph.
    void aLineStartingWithALatinValueReadsRightToLeft_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<int>("direction");
        const QList<QString> names{QStringLiteral("sara_admin"), QStringLiteral("Sam 99"),
                                   QStringLiteral("@x (1)"), QStringLiteral("سامي")};
        for (const QString &name : names) {
            for (int d :
                 {int(Qt::LeftToRight), int(Qt::RightToLeft), int(Qt::LayoutDirectionAuto)}) {
                QTest::newRow(qPrintable(name + QStringLiteral(" / ") + QString::number(d)))
                    << name << d;
            }
        }
    }
    void aLineStartingWithALatinValueReadsRightToLeft()
    {
        QFETCH(QString, nickname);
        QFETCH(int, direction);
        const QString words = QStringLiteral("انضم إلى الغرفة");
        const QString line = bidi::rtlArgs(QStringLiteral("%1 ") + words, {nickname});
        const auto dir = Qt::LayoutDirection(direction);
        // The cursor before the value is at its start; the value's start lies right of the
        // words' start when the value comes first in a right-to-left reading.
        const qreal name = xBefore(line, nickname, dir);
        const qreal arabic = xBefore(line, words, dir);
        QVERIFY2(name > arabic, qPrintable(QStringLiteral("%1 vs %2").arg(name).arg(arabic)));
        QCOMPARE(bidi::withoutControls(line), nickname + QLatin1Char(' ') + words);
    }

    void aValueCannotReorderItsLine()
    {
        // An override and an unbalanced pop inside a value are dropped; marks stay.
        const QString hostile =
            QString(QChar(0x202E)) + QStringLiteral("abc") + QChar(0x2069) + QChar(0x200F);
        const QString shown = bidi::isolated(hostile);
        QCOMPARE(shown,
                 QString(QChar(0x2068)) + QStringLiteral("abc") + QChar(0x200F) + QChar(0x2069));
        // One pass: a value that spells a placeholder is not replaced again.
        const QString line =
            bidi::rtlArgs(QStringLiteral("%1 و %2"), {QStringLiteral("%2"), QStringLiteral("b")});
        QCOMPARE(bidi::withoutControls(line), QStringLiteral("%2 و b"));
        // Placeholders past the values given stay as written.
        QCOMPARE(bidi::withoutControls(bidi::rtlArgs(QStringLiteral("%3 %"), {})),
                 QStringLiteral("%3 %"));
    }

    void failuresInTheUsersWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("time-out")
            << QStringLiteral("TimeoutException after 0:00:12.000000: Future not completed")
            << int(FailureKind::Timeout) << QString::fromUtf8(failure_sentences::kTimeout);
        QTest::newRow("network, English")
            << QStringLiteral("Connection refused") << int(FailureKind::Network)
            << QString::fromUtf8(failure_sentences::kNetwork);
        QTest::newRow("network, our own Arabic words")
            << QStringLiteral("الشات غير متصل، انتظر إعادة الاتصال") << int(FailureKind::Network)
            << QStringLiteral("الشات غير متصل، انتظر إعادة الاتصال");
        QTest::newRow("html reply")
            << QStringLiteral("FormatException: Unexpected character (at character 1)")
            << int(FailureKind::BadReply) << QString::fromUtf8(failure_sentences::kBadReply);
        QTest::newRow("permission denied")
            << QStringLiteral("Exception: permission denied") << int(FailureKind::ServerRefusal)
            << QString::fromUtf8(failure_sentences::kPermissionDenied);
        QTest::newRow("server's Arabic refusal")
            << QStringLiteral("Exception: لا يمكن حظر المالك") << int(FailureKind::ServerRefusal)
            << QStringLiteral("لا يمكن حظر المالك");
        QTest::newRow("other English refusal, as sent")
            << QStringLiteral("Exception: room not found") << int(FailureKind::ServerRefusal)
            << QStringLiteral("room not found");
    }
    void failuresInTheUsersWords()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QCOMPARE(failureTextForUser(Failure(text, FailureKind(kind))), shown);
    }
};

QTEST_MAIN(TstText)
#include "tst_text.moc"
