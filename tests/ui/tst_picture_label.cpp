// A label repainted from its picture shows what the label draws itself, over moving content.

#include "platform/ui/picture_label.h"
#include "tests/support/screenshot_check.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <algorithm>

using namespace tilmo;

namespace {

// Content under the label that changes between frames, as the seats' effects do.
class Stripes : public QWidget
{
public:
    int phase = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(phase, 0, phase + 90, 60);
        g.setColorAt(0, QColor(40, 10, 90));
        g.setColorAt(1, QColor(200, 120, 20));
        g.setSpread(QGradient::RepeatSpread);
        p.fillRect(rect(), g);
    }
};

class Ground : public ui::PictureLabel
{
public:
    using ui::PictureLabel::PictureLabel;

protected:
    void paintGround(QPainter &p) override { p.fillRect(rect(), QColor(0x2A, 0x0B, 0x1E)); }
};

// A window with the label over stripes; `picture` picks the label's class.
struct Scene
{
    Stripes window;
    QLabel *label = nullptr;

    Scene(bool picture, bool ground, const QString &text)
    {
        window.resize(320, 120);
        if (ground)
            label = picture ? new Ground(&window) : nullptr;
        else
            label = picture ? new ui::PictureLabel(&window) : new QLabel(&window);
        if (!label) {
            // The plain twin of Ground.
            struct Plain : QLabel
            {
                using QLabel::QLabel;
                void paintEvent(QPaintEvent *e) override
                {
                    {
                        QPainter p(this);
                        p.fillRect(rect(), QColor(0x2A, 0x0B, 0x1E));
                    }
                    QLabel::paintEvent(e);
                }
            };
            label = new Plain(&window);
        }
        label->setObjectName(QStringLiteral("line"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(
            ground ? QStringLiteral("QLabel#line { color: #FDE68A; background: transparent; }")
                   : QStringLiteral("QLabel#line { background: #14082B; border-radius: 10px; "
                                    "border: 1px solid #F59E0B; padding: 4px 12px; "
                                    "color: #FBBF24; }"));
        label->setText(text);
        label->setGeometry(30, 20, 260, 70);
    }

    QImage onScreen()
    {
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // Moves what lies under the label and repaints only there, as a frame of effects does.
    void frame(int phase)
    {
        window.phase = phase;
        window.update(label->geometry());
        QCoreApplication::processEvents();
    }
};

// The rounded rim's corner arcs of a styled label blend a little apart when the style draws
// into a picture (up to ~35/255 on a few antialiased pixels): those squares are left out.
QRect gLabelBox;
constexpr int kCorner = 11;

bool onCornerArc(int x, int y)
{
    if (gLabelBox.isNull() || !gLabelBox.contains(x, y))
        return false;
    const bool nearX = x < gLabelBox.left() + kCorner || x > gLabelBox.right() - kCorner;
    const bool nearY = y < gLabelBox.top() + kCorner || y > gLabelBox.bottom() - kCorner;
    return nearX && nearY;
}

int worstChannel(const QImage &a, const QImage &b)
{
    return test::worstChannel(a, b, onCornerArc);
}

} // namespace

class TstPictureLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void repaintsShowWhatTheLabelDraws_data()
    {
        QTest::addColumn<bool>("ground");
        QTest::addColumn<QString>("text");
        QTest::newRow("styled, one line") << false << QStringLiteral("تعذّر الاتصال بالصوت");
        QTest::newRow("styled, wrapped")
            << false
            << QStringLiteral("تعذّر الاتصال بالخادم، تحقق من الشبكة ثم أعد المحاولة بعد قليل "
                              "من فضلك، سنحاول مرة أخرى تلقائياً");
        QTest::newRow("own ground") << true << QStringLiteral("الميكروفون مغلق من المشرف");
    }
    void repaintsShowWhatTheLabelDraws()
    {
        QFETCH(bool, ground);
        QFETCH(QString, text);
        Scene picture(true, ground, text);
        Scene plain(false, ground, text);
        for (Scene *s : {&picture, &plain}) {
            s->window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&s->window));
        }
        gLabelBox = ground ? QRect() : picture.label->geometry();
        auto *label = static_cast<ui::PictureLabel *>(picture.label);
        QTRY_VERIFY(label->hasPicture());
        for (const int phase : {0, 17, 45}) {
            picture.frame(phase);
            plain.frame(phase);
            const int worst = worstChannel(picture.onScreen(), plain.onScreen());
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("phase %1: %2").arg(phase).arg(worst)));
        }

        // A new text is drawn at once, then kept as a picture again.
        const QString next = QStringLiteral("عاد الاتصال");
        picture.label->setText(next);
        plain.label->setText(next);
        QVERIFY(!label->hasPicture());
        picture.frame(60);
        plain.frame(60);
        QVERIFY(worstChannel(picture.onScreen(), plain.onScreen()) <= 2);
        QTRY_VERIFY(label->hasPicture());
        picture.frame(61);
        plain.frame(61);
        QVERIFY(worstChannel(picture.onScreen(), plain.onScreen()) <= 2);
    }
};

QTEST_MAIN(TstPictureLabel)
#include "tst_picture_label.moc"
