/*
 * Shows a scrolling list of news on a centred panel over the window and waits on the overlay that
 * holds it. The constructor builds the widgets, with a scroll area inside the panel and the texts
 * and start button inside that, but gives the panel no geometry: that comes with each resize, from
 * the height the wrapped texts need. The dialog itself fills the overlay, paints the glow behind
 * the panel and takes the presses beside it. The button and such a press both end in
 * closeRequested, which the function at the end ties to closing the overlay entry.
 */
#include "vip/whats_new_dialog.h"

#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tilmo {

using namespace whatsnew;

namespace {

// Used as the panel's layout margin and again in the size sums of panelRect() and resizeEvent(),
// so one value has to serve all of them.
constexpr int kPad = 20;
constexpr qreal kRadius = 24;
constexpr qreal kBorder = 1.6;
constexpr quint32 kBorderColor = 0xCCFFD56B;
constexpr quint32 kGlow = palette::kGoldFaint;
constexpr qreal kGlowBlur = 28;
constexpr quint32 kFillTopRight = 0xFF171130;
constexpr quint32 kFillBottomLeft = 0xFF0A0D1A;

constexpr int kHeaderIconPad = 8;
constexpr int kHeaderIconSize = 22;
constexpr quint32 kHeaderIconFill = 0x28FFD56B;
constexpr quint32 kHeaderIconEdge = 0xAAFFD56B;
constexpr quint32 kHeaderIcon = palette::kGold;
constexpr int kHeaderGap = 10;
constexpr quint32 kTitleColor = 0xFFFFE082;
constexpr qreal kTitleSize = 18;
constexpr quint32 kTaglineColor = palette::kTextMuted;
constexpr qreal kTaglineSize = 11.5;
constexpr int kSectionGap = 16;

constexpr int kRowGapBelow = 11;
constexpr int kRowIconPad = 7;
constexpr int kRowIconSize = 17;
constexpr qreal kRowIconRadius = 10;
// The two strengths apply to the row's own colour, so a feature needs one colour for its icon, the
// box's fill and its edge.
constexpr qreal kRowIconFillAlpha = 0.14;
constexpr qreal kRowIconEdgeAlpha = 0.45;
constexpr int kRowGap = 10;
constexpr qreal kRowTitleSize = 12.5;
constexpr int kRowTitleGap = 2;
constexpr qreal kRowTextSize = 11;
constexpr quint32 kRowText = palette::kTextSecondary;

constexpr quint32 kButtonFill = palette::kGold;
constexpr qreal kButtonSize = 14.5;
constexpr int kButtonPadY = 12;
constexpr int kButtonRadius = 14;

constexpr const char *kTitle = "ما الجديد في TILMO v250";
constexpr const char *kTagline = "تحديث ضخم للفخامة والسرعة وتجربة VIP";
constexpr const char *kStart = "ابدأ الاستمتاع الآن ✨";

// Plain pointers and numbers, so the table can be constexpr. The icon name is read as Latin-1 and
// the two texts as UTF-8, so only the texts may hold Arabic.
struct Feature
{
    const char *icon;
    quint32 color;
    const char *title;
    const char *text;
};
// Rows appear in this order, and the constructor loops over the whole table: a new entry needs no
// other change.
constexpr Feature kFeatures[] = {
    {"photo_library", palette::kGold, "إرسال الصور في الشات (حصري VIP)",
     "ارفع صورك مباشرة في العام والخاص مع عرض كامل وزووم واضح."},
    {"forum", palette::kAccent, "فقاعات الخاص العائمة على الموبايل",
     "تنبيهات الخاص تظهر كفقاعات دائرية على الجنب."},
    {"local_fire_department", 0xFFFF6B81, "ريأكشنات طايرة لايف في الروم",
     "تفاعل بالقلوب والتاج والنار مباشرة فوق الشاشة أثناء الكلام والغناء."},
    {"workspace_premium", 0xFFC084FC, "فقاعات شات ملكية وهالة مايك للـ VIP",
     "إطارات مضيئة لرسائل الـ VIP وهالة متحركة على المايك + خصوصية الشبح."},
    {"graphic_eq", palette::kSuccess, "موازنة صوت الأغاني وخفض تلقائي",
     "الموسيقى توطى تلقائياً وقت ما حد يتكلم على المايك بصوت صافي."},
};

// A round or rounded box holding one icon.
class IconBox : public QWidget
{
public:
    IconBox(QString icon, QColor color, int pad, int size, bool round, QColor fill, QColor edge,
            QWidget *parent)
        : QWidget(parent)
        , icon_(std::move(icon))
        , color_(color)
        , pad_(pad)
        , size_(size)
        , round_(round)
        , fill_(fill)
        , edge_(edge)
    {
        // The icon plus its padding on both sides: 22 + 2 * 8 = 38 for the header's, 17 + 2 * 7 =
        // 31 for a row's. paintEvent() counts on this to have the icon centred by starting it at
        // the padding.
        setFixedSize(size + 2 * pad, size + 2 * pad);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half the pen's width inside, so the one-pixel edge is not cut off: in a 38-pixel box the
        // outline runs from 0.5 to 37.5 and its stroke from 0 to 38.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(edge_, 1));
        p.setBrush(fill_);
        if (round_)
            p.drawEllipse(box);
        else
            p.drawRoundedRect(box, kRowIconRadius, kRowIconRadius);
        ui::drawIcon(p, QRectF(pad_, pad_, size_, size_), icon_, color_);
    }

private:
    QString icon_;
    QColor color_;
    int pad_;
    int size_;
    bool round_;
    QColor fill_;
    QColor edge_;
};

// Wrapping gives the label a height that depends on its width; the layouts pass that up to the
// content widget, where panelRect() asks for it.
QLabel *textLabel(const QString &text, const QFont &font, quint32 color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    // Leading follows the layout direction, which the labels inherit from the dialog: here it is
    // the right edge.
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setStyleSheet(
        QStringLiteral("color:%1; background:transparent;").arg(theme::css(color)));
    return label;
}

// The panel: rounded, gold-edged, its gradient from the top right to the bottom left.
class Panel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The stroke is centred on the outline, so half of its 1.6, 0.8 on each side, is kept free
        // for it inside the widget.
        const QRectF box =
            QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
        // These are plain coordinates, which the right-to-left direction does not mirror. They are
        // taken from the current size at each paint, so the gradient always spans the panel.
        QLinearGradient fill(box.topRight(), box.bottomLeft());
        fill.setColorAt(0, ui::argb(kFillTopRight));
        fill.setColorAt(1, ui::argb(kFillBottomLeft));
        p.setPen(QPen(ui::argb(kBorderColor), kBorder));
        p.setBrush(fill);
        p.drawRoundedRect(box, kRadius, kRadius);
    }
};

QWidget *featureRow(const Feature &f, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    // The gap is part of the row, so the last row has it too: 11 + 16 = 27 pixels lie between its
    // content and the button.
    line->setContentsMargins(0, 0, 0, kRowGapBelow);
    line->setSpacing(kRowGap);
    const QColor color = ui::argb(f.color);
    // Aligned to the top, the fixed-size box stays beside the title when the text wraps to several
    // lines; without it, it would sit at the middle of the row's height.
    line->addWidget(new IconBox(QString::fromLatin1(f.icon), color, kRowIconPad, kRowIconSize,
                                false, ui::withAlpha(color, kRowIconFillAlpha),
                                ui::withAlpha(color, kRowIconEdgeAlpha), row),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(kRowTitleGap);
    texts->addWidget(textLabel(QString::fromUtf8(f.title), theme::cairo(kRowTitleSize, 900),
                               palette::kTextPrimary, row));
    texts->addWidget(
        textLabel(QString::fromUtf8(f.text), theme::cairo(kRowTextSize, 400), kRowText, row));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

WhatsNewDialog::WhatsNewDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("whatsNewDialog"));
    // Inherited by the child widgets: it puts the icons at the right of their texts and turns
    // leading alignment to the right.
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);

    panel_ = new Panel(this);
    panel_->setObjectName(QStringLiteral("whatsNewPanel"));
    auto *frame = new QVBoxLayout(panel_);
    frame->setContentsMargins(kPad, kPad, kPad, kPad);
    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so the labels wrap to it and no horizontal bar is
    // needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport, the scroll area and the content all have to leave their background unpainted,
    // or the panel's gradient would be hidden behind them.
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll_);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(kHeaderGap);
    header->addWidget(new IconBox(QStringLiteral("auto_awesome"), ui::argb(kHeaderIcon),
                                  kHeaderIconPad, kHeaderIconSize, true, ui::argb(kHeaderIconFill),
                                  ui::argb(kHeaderIconEdge), content));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(
        textLabel(QString::fromUtf8(kTitle), theme::cairo(kTitleSize, 900), kTitleColor, content));
    titles->addWidget(textLabel(QString::fromUtf8(kTagline), theme::cairo(kTaglineSize, 400),
                                kTaglineColor, content));
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(kSectionGap);
    for (const Feature &f : kFeatures)
        column->addWidget(featureRow(f, content));
    column->addSpacing(kSectionGap);
    start_ = new QPushButton(QString::fromUtf8(kStart), content);
    start_->setObjectName(QStringLiteral("whatsNewStart"));
    start_->setCursor(Qt::PointingHandCursor);
    start_->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:black; border:none; "
                                         "border-radius:%2px; padding:%3px 0px; font-size:%4px; "
                                         "font-weight:900; }")
                              .arg(theme::css(kButtonFill))
                              .arg(kButtonRadius)
                              .arg(kButtonPadY)
                              .arg(kButtonSize));
    start_->setFont(theme::cairo(kButtonSize, 900));
    connect(start_, &QPushButton::clicked, this, &WhatsNewDialog::closeRequested);
    column->addWidget(start_);
    // Takes the spare height when the viewport is taller than the content, so the rows and the
    // button are not spread apart.
    column->addStretch(1);
    scroll_->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    frame->addWidget(scroll_);
}

QRect WhatsNewDialog::panelRect() const
{
    // Never negative, even in a window narrower than its two margins.
    const int w = std::max(0, std::min(kMaxWidth, width() - 2 * kSideMargin));
    const int availH = std::max(0, height() - 2 * kEndMargin);
    // As tall as its content, and scrolling when the window is shorter.
    QWidget *content = scroll_->widget();
    // Wrapped labels make the height depend on the width, so it is measured at the width left
    // between the paddings, with no room taken off for a scroll bar.
    const int inner = content->hasHeightForWidth() ? content->heightForWidth(w - 2 * kPad)
                                                   : content->sizeHint().height();
    // Content 500 high asks for 540 with its padding; with only 400 available the panel gets 400
    // and the content scrolls in 360.
    const int h = std::min(availH, inner + 2 * kPad);
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void WhatsNewDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect panel = panelRect();
    // When it all fits, no scroll bar: once shown, its width would rewrap the text taller than
    // the panel and keep itself shown, hiding the button below.
    QWidget *content = scroll_->widget();
    const int inner = panel.width() - 2 * kPad;
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(inner)
                                                    : content->sizeHint().height();
    // Set before the panel's new geometry, which lays the scroll area out again. Content of 500 in
    // a panel of 540 just fits, 500 <= 500, and gets no bar; in a panel of 400 it exceeds 360 and
    // may show one.
    scroll_->setVerticalScrollBarPolicy(
        needed <= panel.height() - 2 * kPad ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    panel_->setGeometry(panel);
}

void WhatsNewDialog::paintEvent(QPaintEvent *)
{
    // The panel's glow, around and under it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted on the dialog, below its child: the panel then covers the middle and the glow shows
    // around it.
    ui::drawBoxShadow(p, QRectF(panel_->geometry()), kRadius, ui::argb(kGlow), kGlowBlur);
}

void WhatsNewDialog::mousePressEvent(QMouseEvent *event)
{
    // Accepted wherever it lands, so a press does not travel on to the widgets behind. Presses
    // that the labels inside the panel ignore arrive here too, which is why the position is
    // checked before closing.
    event->accept();
    if (!panel_->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
}

QCoro::Task<> showTilmoWhatsNewV250(QWidget *context)
{
    // Without a context or an overlay the task ends at once and nothing is shown. The context is
    // not used after this, so nothing past the wait depends on it.
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        co_return;
    auto *dialog = new WhatsNewDialog;
    // The dialog only asks to be closed; the entry is closed here. With the dialog as the
    // connection's context, the lambda cannot run once the dialog is gone.
    QObject::connect(dialog, &WhatsNewDialog::closeRequested, dialog,
                     [dialog] { ui::Overlay::closeEntryOf(dialog); });
    ui::OverlayOptions options;
    // The dialog needs the whole area: panelRect() centres the panel in it, and presses beside the
    // panel must land on the dialog to close it.
    options.placement = ui::OverlayOptions::Placement::Fill;
    options.barrier = ui::argb(kBarrier);
    co_await overlay->show(dialog, options);
}

} // namespace tilmo
