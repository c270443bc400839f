/*
 * Builds the dialog in which a user picks the colour, size and weight of their chat text, together
 * with its gold pill button and colour helpers. A control does not keep its own result: its
 * handler passes through change(), which writes to the room state at once, and refresh() then
 * reads the state back into the preview, sliders, swatches and pills. Because refresh() moves the
 * same sliders whose signals write to the state, the refreshing_ flag breaks that loop.
 * openChatStyleDialog() is the way in, and puts the dialog in a scroll area on the window's
 * overlay.
 */
#include "room/chat/chat_style_dialog.h"

#include "platform/ui/dialog_frame.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "room/chat/chat_row_delegate.h"
#include "room/gold_pill.h"
#include "room/state/chat_rules.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tilmo {

namespace chatstyle {
constexpr int kWidth = 470;
constexpr int kMargin = 20;
constexpr int kPad = 18;
constexpr int kGap = 10;
constexpr quint32 kTitle = 0xFFFFF2C6;
constexpr qreal kTitleSize = 18;
constexpr quint32 kGold = palette::kGold;
constexpr quint32 kPreviewName = 0xFFFFD700;
constexpr quint32 kSizePill = palette::kAccent;
constexpr quint32 kSizePillFill = 0x2E35D9FF;
constexpr int kSwatch = 28;
constexpr int kSwatchGap = 8;
constexpr int kSwatchColumns = 9;
// The slider's limits only, not the state's: a stored size outside 14 to 28 is still shown as it
// is in the size label and the sample.
constexpr int kMinSlider = 14;
constexpr int kMaxSlider = 28;
constexpr int kHueHeight = 26;
constexpr qreal kPillRadius = 14;
constexpr int kPillHeight = 38;
constexpr quint32 kSaveFrom = 0xFFFFC300;
constexpr quint32 kSaveTo = 0xFFB86B00;
constexpr quint32 kIdleText = 0xFFFFFFFF;
constexpr int kHeaderIcon = 34;
constexpr int kHeaderGlyph = 20;
constexpr quint32 kHeaderGlyphColor = palette::kOnGold;
constexpr const char *kHeading = "مظهر خطك في الغرفة";
constexpr const char *kSample = "أهلاً بكم في TILMO Cafe .. عيش تيلمو ✨";
constexpr const char *kSpectrum = "اختر أي لون من الطيف الكامل";
constexpr const char *kSaturation = "التشبع";
constexpr const char *kBrightness = "الإضاءة";
constexpr const char *kQuick = "ألوان سريعة";
constexpr const char *kSize = "حجم الخط (على جهازك)";
constexpr const char *kWeight = "سُمك الخط";
constexpr const char *kNormal = "عادي";
constexpr const char *kBold = "عريض (Bold)";
constexpr const char *kRestore = "استعادة الافتراضي";
constexpr const char *kSave = "حفظ وتطبيق";
constexpr const char *kFallbackName = "TILMO";
constexpr int kSliderScale = 1000; // saturation and value sliders run in thousandths
} // namespace chatstyle

using namespace chatstyle;

// The list is built on the first call and lives as long as the program, so the returned reference
// stays valid. Swatch object names and grid places come from the index, so reordering the colours
// moves both.
const QList<QColor> &chatPalette()
{
    static const QList<QColor> colors = [] {
        QList<QColor> out;
        // The values are 0xAARRGGBB and need fromRgba below, since the QColor constructor that
        // takes a plain number ignores the alpha byte.
        for (quint32 c :
             {0xFF000000u, 0xFF1E293Bu, 0xFF1D4ED8u, 0xFFB91C1Cu, 0xFF047857u, 0xFF6D28D9u,
              0xFFEEF0FFu, 0xFFFFD86Bu, 0xFF35D9FFu, 0xFFFF66D9u, 0xFF4DFF9Bu, 0xFFC084FCu,
              0xFFFF9F43u, 0xFFFFF275u, 0xFF74B9FFu, 0xFFFF5252u, 0xFF00E5FFu, 0xFF69F0AEu})
            out << QColor::fromRgba(c);
        return out;
    }();
    return colors;
}

// Without the lift a hue move on black or grey would show nothing. For example, #1E293B has
// saturation 0.49 and value 0.23, so hue 120 gives hue 0.333, saturation 0.49 kept and value
// raised to 1.0. Black has 0 for both and gets 0.85 and 1.0. The result is opaque whatever the
// alpha of the current colour.
QColor chatColorWithHue(const QColor &current, int hue)
{
    const float s = current.hsvSaturationF();
    const float v = current.valueF();
    // The slider runs to 360, so its last step is clamped to 359; dividing by 360 then keeps the
    // hue fraction below 1.
    return QColor::fromHsvF(std::clamp(hue, 0, 359) / 360.0f, s < 0.2f ? 0.85f : s,
                            v < 0.5f ? 1.0f : v, 1.0f);
}

QString chatColorLabel(const QColor &color)
{
    return chatTextColorCode(color);
}

// The font set here serves both sizeHint() and paintEvent(), so the text is measured in the font
// it is drawn with.
GoldPill::GoldPill(const QString &text, qreal radius, QWidget *parent)
    : QAbstractButton(parent)
    , radius_(radius)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(ui::cairo(13, 800));
}

// Only the look depends on this flag, not the size, so a repaint is enough and the layout is left
// alone.
void GoldPill::setActive(bool active)
{
    active_ = active;
    update();
}

void GoldPill::setGoldFill(bool on)
{
    goldFill_ = on;
    update();
}

// sizeHint() adds the same pad on both sides, so a pill given its hinted size keeps its full 38
// pixels of height inside the glow's room.
QRectF GoldPill::pillRect() const
{
    // The glow needs the room around the pill.
    return QRectF(rect()).adjusted(kGoldPillGlowPad, kGoldPillGlowPad, -kGoldPillGlowPad,
                                   -kGoldPillGlowPad);
}

QSize GoldPill::sizeHint() const
{
    // The 36 leaves 18 pixels on either side of the text: a text 60 wide gives a pill of 96, plus
    // the glow pad twice.
    return QSize(fontMetrics().horizontalAdvance(text()) + 36 + 2 * kGoldPillGlowPad,
                 kPillHeight + 2 * kGoldPillGlowPad);
}

void GoldPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF pill = pillRect();
    GoldPillLook look;
    look.radius = radius_;
    look.active = active_;
    // Without the gold fill, the look keeps the fill that GoldPillLook starts with.
    if (goldFill_) {
        QLinearGradient fill;
        fill.setColorAt(0, ui::argb(kSaveFrom));
        fill.setColorAt(1, ui::argb(kSaveTo));
        look.fillGradient = fill;
    }
    paintGoldPill(p, pill, look);
    // The gold fill decides the text colour before the active flag does, so a pill with both, such
    // as the save button, gets the dark text that reads on gold.
    p.setPen(ui::argb(goldFill_ ? palette::kOnGold : active_ ? palette::kGoldPale : kIdleText));
    p.setFont(font());
    p.drawText(pill, Qt::AlignCenter, text());
}

namespace {
// Plain text matters because one caller passes a nickname, which must not be read as rich text.
// The colour loses its alpha byte and is padded to six digits, so 0xFFFFF2C6 becomes #fff2c6 and a
// colour with a small red part keeps its leading zeros.
QLabel *label(const QString &text, quint32 color, qreal size, int weight, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(ui::cairo(size, weight));
    l->setStyleSheet(QStringLiteral("color:#%1;").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    return l;
}

// The header's palette icon in a gold circle.
QPixmap headerIcon(qreal dpr)
{
    // The pixmap is sized in device pixels and then told its ratio, so the painting below works in
    // logical units: at a ratio of 2 it holds 68 by 68 pixels but is drawn on as 34 by 34, and
    // stays sharp.
    QPixmap pixmap(QSize(kHeaderIcon, kHeaderIcon) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0.5, 0.5, kHeaderIcon - 1, kHeaderIcon - 1);
    QLinearGradient gold(circle.topLeft(), circle.bottomRight());
    gold.setColorAt(0, ui::argb(palette::kGoldPale));
    gold.setColorAt(1, ui::argb(palette::kGoldDeep));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(circle);
    // (34 - 20) / 2 gives 7 on each side. The circle is 33 wide, because of its half-pixel inset,
    // so the glyph ends up 19 wide.
    const qreal inset = (kHeaderIcon - kHeaderGlyph) / 2.0;
    ui::drawIcon(p, circle.adjusted(inset, inset, -inset, -inset), QStringLiteral("palette"),
                 ui::argb(kHeaderGlyphColor));
    return pixmap;
}

// The groove argument is any style sheet background, a plain colour or a gradient. The handle is
// taller than the groove, and its negative margin lets it stick out: 10 + 6 + 6 makes the 22
// pixels of its height.
QString grooveCss(const QString &groove)
{
    return QStringLiteral("QSlider::groove:horizontal{height:10px;border-radius:5px;background:%1;}"
                          "QSlider::handle:horizontal{background:white;width:22px;height:22px;"
                          "margin:-6px 0;border-radius:11px;}")
        .arg(groove);
}

// A round colour button. It is checkable so that the chosen colour can show a ring and a tick;
// refresh() sets that mark from the state's colour.
class Swatch : public QAbstractButton
{
public:
    Swatch(QColor color, QWidget *parent)
        : QAbstractButton(parent)
        , color_(color)
    {
        // The extra 6 pixels hold the halo: the disc is inset by 3 on each side, back to 28, and
        // the halo reaches 2 beyond it, to 32.
        setFixedSize(kSwatch + 6, kSwatch + 6);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withAlpha(color_, 0.35));
        p.drawEllipse(r.adjusted(-2, -2, 2, 2));
        p.setBrush(color_);
        p.setPen(isChecked() ? QPen(Qt::white, 2.6) : QPen(QColor(255, 255, 255, 60), 1.2));
        p.drawEllipse(r);
        if (isChecked())
            ui::drawIcon(p, r.adjusted(5, 5, -5, -5), QStringLiteral("check"),
                         QColor::fromRgba(0xFF111111));
    }

private:
    QColor color_;
};

// The widget tree is built once in the constructor, and from then on only refresh() brings it up
// to date. The state is not owned and may go away while the dialog is open, which is why later
// access goes through a guarded pointer.
class ChatStyleDialog : public ui::DialogFrame
{
public:
    // The state must not be null here, since the constructor reads the session, presence and chat
    // without a check; openChatStyleDialog() turns a null state away first.
    ChatStyleDialog(VoiceRoomState *state, QWidget *parent = nullptr)
        : ui::DialogFrame(parent)
        , state_(state)
    {
        setObjectName(QStringLiteral("chatStyleDialog"));
        setLayoutDirection(Qt::RightToLeft);
        setFixedWidth(kWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPad, kPad, kPad, kPad);
        column->setSpacing(kGap);

        auto *header = new QHBoxLayout;
        header->setSpacing(kGap);
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("chatStyleIcon"));
        icon->setFixedSize(kHeaderIcon, kHeaderIcon);
        icon->setPixmap(headerIcon(devicePixelRatioF()));
        header->addWidget(icon);
        header->addWidget(label(QString::fromUtf8(kHeading), kTitle, kTitleSize, 800, this), 1);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("chatStyleClose"));
        close->setAutoRaise(true);
        close->setIcon(QIcon(ui::iconPixmap(QStringLiteral("close"), 20, Qt::white)));
        connect(close, &QToolButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
        header->addWidget(close);
        column->addLayout(header);

        // Preview.
        const auto me = state_->presence().user(state_->session().id());
        // The nickname in the room comes first, then the session's, then a fixed name, so the
        // preview row has a name even when the user is not found in presence.
        QString name = me ? me->nickname() : QString();
        if (name.isEmpty())
            name = state_->session().nickname();
        if (name.isEmpty())
            name = QString::fromUtf8(kFallbackName);
        auto *previewRow = new QHBoxLayout;
        auto *avatar = new QLabel(this);
        avatar->setPixmap(
            tilmoAvatar(me ? me->avatar() : state_->session().avatar(), 18, devicePixelRatioF()));
        previewRow->addWidget(avatar);
        previewRow->addWidget(label(name, kPreviewName, 13, 700, this));
        colorLabel_ = label(QString(), kGold, 10, 700, this);
        colorLabel_->setObjectName(QStringLiteral("chatColorLabel"));
        // Replaces the font that label() has just set; the colour and the text follow in
        // refresh().
        colorLabel_->setFont(ui::orbitron(10));
        previewRow->addWidget(colorLabel_);
        previewRow->addStretch(1);
        column->addLayout(previewRow);
        sample_ = new QLabel(QString::fromUtf8(kSample), this);
        sample_->setObjectName(QStringLiteral("chatStyleSample"));
        sample_->setTextFormat(Qt::PlainText);
        sample_->setWordWrap(true);
        column->addWidget(sample_);

        column->addWidget(label(QString::fromUtf8(kSpectrum), kGold, 13, 700, this));
        hue_ = new QSlider(Qt::Horizontal, this);
        hue_->setObjectName(QStringLiteral("chatHue"));
        // The dialog runs right to left, which would put the slider's 0 at the right end while the
        // gradient below still starts at the left. Fixing the direction keeps the handle over the
        // hue it stands for.
        hue_->setLayoutDirection(Qt::LeftToRight);
        hue_->setRange(0, 360);
        hue_->setFixedHeight(kHueHeight);
        hue_->setStyleSheet(grooveCss(
            QStringLiteral("qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #ff0000,stop:0.17 #ffff00,"
                           "stop:0.33 #00ff00,stop:0.5 #00ffff,stop:0.67 #0000ff,stop:0.83 #ff00ff,"
                           "stop:1 #ff0000)")));
        // Every change of the value counts, a drag as much as a click on the track or a key.
        connect(hue_, &QSlider::valueChanged, this, [this](int h) {
            // The guard skips value changes that refresh() itself causes. A user's move takes the
            // colour held by the state, not one kept here, so the other sliders' settings carry
            // over.
            if (!refreshing_)
                change(
                    [&] { state_->setChatColor(chatColorWithHue(state_->chat().chatColor(), h)); });
        });
        column->addWidget(hue_);

        auto *sv = new QGridLayout;
        saturation_ = new QSlider(Qt::Horizontal, this);
        saturation_->setObjectName(QStringLiteral("chatSaturation"));
        saturation_->setRange(0, kSliderScale);
        value_ = new QSlider(Qt::Horizontal, this);
        value_->setObjectName(QStringLiteral("chatValue"));
        // The range starts at 350, not 0: at value 0 any hue and saturation is black, and the
        // other two sliders would have nothing to show.
        value_->setRange(int(0.35 * kSliderScale), kSliderScale);
        value_->setStyleSheet(grooveCss(QStringLiteral("white")));
        connect(saturation_, &QSlider::valueChanged, this, [this](int s) {
            if (!refreshing_)
                change([&] {
                    const QColor c = state_->chat().chatColor();
                    // A grey has no hue and hsvHueF() returns -1 for it. Taking 0 instead lets
                    // this slider give a grey some colour, starting from red. Value and alpha are
                    // passed on unchanged.
                    state_->setChatColor(QColor::fromHsvF(std::max(0.f, c.hsvHueF()),
                                                          float(s) / kSliderScale, c.valueF(),
                                                          c.alphaF()));
                });
        });
        connect(value_, &QSlider::valueChanged, this, [this](int v) {
            if (!refreshing_)
                change([&] {
                    const QColor c = state_->chat().chatColor();
                    // Only the value is new, so 700 gives 0.7 with the hue, saturation and alpha
                    // of the current colour. The hue of a grey is again taken as 0.
                    state_->setChatColor(QColor::fromHsvF(std::max(0.f, c.hsvHueF()),
                                                          c.hsvSaturationF(),
                                                          float(v) / kSliderScale, c.alphaF()));
                });
        });
        sv->addWidget(label(QString::fromUtf8(kSaturation), kGold, 12, 700, this), 0, 0);
        sv->addWidget(saturation_, 0, 1);
        sv->addWidget(label(QString::fromUtf8(kBrightness), kGold, 12, 700, this), 1, 0);
        sv->addWidget(value_, 1, 1);
        column->addLayout(sv);

        column->addWidget(label(QString::fromUtf8(kQuick), kGold, 12, 700, this));
        auto *swatches = new QGridLayout;
        swatches->setSpacing(kSwatchGap);
        for (int i = 0; i < chatPalette().size(); ++i) {
            auto *s = new Swatch(chatPalette()[i], this);
            s->setObjectName(QStringLiteral("chatSwatch%1").arg(i));
            // The button is captured by pointer and its colour read at the click. It is a child of
            // the dialog, as is the connection's context, so the two go together.
            connect(s, &QAbstractButton::clicked, this,
                    [this, s] { change([&] { state_->setChatColor(s->color()); }); });
            swatchButtons_ << s;
            // Nine to a row: index 10 lands in row 1, column 1, and the 18 colours fill two rows.
            swatches->addWidget(s, i / kSwatchColumns, i % kSwatchColumns);
        }
        column->addLayout(swatches);

        auto *sizeRow = new QHBoxLayout;
        sizeRow->addWidget(label(QString::fromUtf8(kSize), kGold, 12, 700, this), 1);
        // The colour given here is soon replaced, because the style sheet set below takes the
        // place of the one from label().
        sizeLabel_ = label(QString(), kSizePill, 12, 800, this);
        sizeLabel_->setObjectName(QStringLiteral("chatSizeLabel"));
        // In a cyan pill.
        sizeLabel_->setStyleSheet(
            QStringLiteral("color:%1;background:%2;border:1px solid %1;border-radius:10px;"
                           "padding:1px 10px;")
                .arg(ui::css(kSizePill), ui::css(kSizePillFill)));
        sizeRow->addWidget(sizeLabel_);
        column->addLayout(sizeRow);
        size_ = new QSlider(Qt::Horizontal, this);
        size_->setObjectName(QStringLiteral("chatSize"));
        size_->setRange(kMinSlider, kMaxSlider);
        size_->setSingleStep(1);
        connect(size_, &QSlider::valueChanged, this, [this](int v) {
            if (!refreshing_)
                change([&] { state_->setChatFontSize(v); });
        });
        column->addWidget(size_);

        auto *weightRow = new QHBoxLayout;
        weightRow->addWidget(label(QString::fromUtf8(kWeight), kGold, 12, 700, this), 1);
        normal_ = new GoldPill(QString::fromUtf8(kNormal), kPillRadius, this);
        normal_->setObjectName(QStringLiteral("chatWeightNormal"));
        bold_ = new GoldPill(QString::fromUtf8(kBold), kPillRadius, this);
        bold_->setObjectName(QStringLiteral("chatWeightBold"));
        connect(normal_, &QAbstractButton::clicked, this,
                [this] { change([&] { state_->setChatBold(false); }); });
        connect(bold_, &QAbstractButton::clicked, this,
                [this] { change([&] { state_->setChatBold(true); }); });
        weightRow->addWidget(normal_);
        weightRow->addWidget(bold_);
        column->addLayout(weightRow);

        auto *bottom = new QHBoxLayout;
        auto *restore = new GoldPill(QString::fromUtf8(kRestore), kPillRadius, this);
        restore->setObjectName(QStringLiteral("chatStyleRestore"));
        auto *save = new GoldPill(QString::fromUtf8(kSave), kPillRadius, this);
        save->setObjectName(QStringLiteral("chatStyleSave"));
        // Active and gold-filled for good, to stand out as the main button; refresh() does not
        // touch it.
        save->setActive(true);
        save->setGoldFill(true);
        connect(restore, &QAbstractButton::clicked, this,
                [this] { change([&] { state_->restoreDefaultChatStyle(); }); });
        // Nothing is left to store at this point, since the controls have already written to the
        // state. The button therefore closes the dialog just as the header's cross does, and
        // neither one undoes a change.
        connect(save, &QAbstractButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
        bottom->addWidget(restore, 1);
        bottom->addWidget(save, 1);
        column->addLayout(bottom);

        (new ViewRefresh(this, [this] { refresh(); }))->on(state_->chat());
        // Must stay after the last control is made: refresh() uses the label, slider and pill
        // pointers without a check, and they have no value before they are assigned above.
        refresh();
    }

private:
    // The one gate for writes from the controls. It runs the callable at once, so the handlers may
    // capture their arguments by reference, and does nothing when the state is gone or no longer
    // mounted.
    template<typename F> void change(F &&f)
    {
        if (state_ && state_->mounted())
            f();
    }

    // Copies the state into the controls, never the other way. It can run in the middle of a drag,
    // because the drag itself changes the chat it listens to.
    void refresh()
    {
        if (!state_)
            return;
        // setValue() emits valueChanged when the value moves. Without this flag, going from a
        // bright colour to black would set the brightness slider to 350 and its handler would
        // write a dark grey over the black.
        refreshing_ = true;
        const QColor c = state_->chat().chatColor();
        const QString code = chatColorLabel(c);
        colorLabel_->setText(code);
        colorLabel_->setStyleSheet(
            QStringLiteral("color:%1;background:rgba(%2,%3,%4,45);border:1px solid %1;"
                           "border-radius:8px;padding:1px 6px;")
                .arg(code)
                .arg(c.red())
                .arg(c.green())
                .arg(c.blue()));
        sample_->setFont(ui::cairo(state_->chat().chatFontSize(), chatBold ? 800 : 500));
        sample_->setStyleSheet(QStringLiteral("color:%1;").arg(code));
        // A slider being dragged is left alone, or the value read back would pull the handle away
        // from the pointer: a hue of 360, for instance, comes back as 359. A grey reports hue -1
        // and is shown at 0.
        if (!hue_->isSliderDown())
            hue_->setValue(std::max(0, c.hsvHue()));
        if (!saturation_->isSliderDown())
            saturation_->setValue(int(c.hsvSaturationF() * kSliderScale));
        // The groove takes the current colour, so it is restyled on each refresh, even during a
        // drag.
        saturation_->setStyleSheet(grooveCss(code));
        // A colour darker than the slider's floor is shown at 350 while the state keeps it as it
        // is: black stays black until the user moves the handle.
        if (!value_->isSliderDown())
            value_->setValue(int(std::clamp(c.valueF(), 0.35f, 1.0f) * kSliderScale));
        const double size = state_->chat().chatFontSize();
        // Only the handle is clamped. A stored size of 32 puts it at 28, and the label beside it
        // still says 32 px.
        size_->setValue(int(std::clamp<double>(size, kMinSlider, kMaxSlider)));
        sizeLabel_->setText(QStringLiteral("%1 px").arg(qRound(size)));
        // Comparing rgba() looks at the 8-bit channels alone. QColor's own equality also compares
        // the colour model, and the sliders make HSV colours. The palette has no duplicates, so at
        // most one swatch is checked.
        for (Swatch *s : swatchButtons_)
            s->setChecked(s->color().rgba() == c.rgba());
        normal_->setActive(!chatBold);
        bold_->setActive(chatBold);
        refreshing_ = false;
    }

    // Becomes null when the state is destroyed, which change() and refresh() test before using it.
    QPointer<VoiceRoomState> state_;
    QLabel *colorLabel_;
    QLabel *sample_;
    QLabel *sizeLabel_;
    QSlider *hue_;
    QSlider *saturation_;
    QSlider *value_;
    QSlider *size_;
    GoldPill *normal_;
    GoldPill *bold_;
    // In palette order. The dialog owns the buttons as their parent; the list is only for
    // refresh() to walk.
    QList<Swatch *> swatchButtons_;
    // True only while refresh() sets the controls; the slider handlers do nothing during that
    // time.
    bool refreshing_ = false;
};
} // namespace

// Does nothing without a state, a context widget or an overlay to open on.
void openChatStyleDialog(VoiceRoomState *state, QWidget *context)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay || !state)
        return;
    ui::OverlayOptions options;
    options.margin = kMargin;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("chatStyleScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *dialog = new ChatStyleDialog(state);
    // The scroll area takes ownership of the dialog here.
    scroll->setWidget(dialog);
    scroll->setFixedWidth(kWidth + 4);
    // The dialog is never given more height than it asks for, and in a lower window it scrolls.
    // Sideways scrolling is off, so the width above must hold the dialog's fixed 470 pixels; it
    // leaves 4 to spare.
    scroll->setMaximumHeight(dialog->sizeHint().height() + 4);
    overlay->open(scroll, options);
}

} // namespace tilmo
