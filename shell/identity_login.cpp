/*
 * Runs the sign-in screen of one room around a single form state, form_: handlers write the user's
 * input into it, and refresh() copies it back to the widgets and ends in relayout(), which places
 * logo, preview and panel by hand. load() fills the form from the saved sign-ins; submit() posts a
 * snapshot of it through the callback, stores the result and leaves with the session. busy_ holds
 * from the start of a submit to its end and turns other actions away. Coroutines that touch the
 * screen keep a QPointer to it and test that after waiting, since the widget may be gone by then.
 */
#include "shell/identity_login.h"

#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/failure.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/style_property.h"
#include "shell/avatar_choice.h"
#include "shell/look_helpers.h"
#include "shell/room_preview_card.h"
#include "shell/saved_names_menu.h"
#include "shell/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo {

namespace identity {
constexpr qsizetype kMaxBannerText = 600;
constexpr const char *kBackground = "assets/identity/velora_starry_bg.jpg";
constexpr const char *kLogo = "assets/identity/logo.png";
constexpr quint32 kBackdrop = palette::kBackdrop;
// Painted over the picture last; its alpha 0x55 is 85 of 255, so a third of this colour lies over
// the background.
constexpr quint32 kDim = 0x55060312;
// Wide layout.
constexpr int kWideMargin = 24;
// The row adds up to 340 + 32 + 420 = 792, below this cap, so the sum decides the width until its
// parts grow by more than 168.
constexpr int kWideMaxRow = 960;
constexpr int kWideLogoWidth = 340;
constexpr int kLogoPreviewGap = 16;
constexpr int kColumnGap = 32;
constexpr int kWidePanelWidth = 420;
// Narrow layout.
constexpr int kNarrowMargin = 14;
constexpr int kNarrowMaxWidth = 410;
constexpr int kNarrowLogoHeight = 82;
constexpr int kNarrowLogoGap = 14;
// The form panel.
constexpr int kPanelPadding = 22;
constexpr int kPanelSpacing = 12;
constexpr qreal kPanelRadius = 24;
constexpr qreal kPanelBorderWidth = 1.2;
constexpr quint32 kPanelFillTop = 0xE6160C33;
constexpr quint32 kPanelFillBottom = 0xE60A0620;
constexpr quint32 kPanelBorderGold = 0xB3FFD56B;
constexpr quint32 kPanelBorderPurple = palette::kVioletGlow;
constexpr qreal kRoomNameSize = 21;
constexpr quint32 kRoomNameColor = 0xFFFFE08A;
// Type switch.
constexpr int kSwitchHeight = 46;
// Serves as margin around the segments, as gap between them and as the difference between the
// outer and inner corner radius, so the segments are 46 − 8 = 38 high with a radius of 14 − 4 =
// 10.
constexpr int kSwitchInset = 4;
constexpr qreal kSwitchRadius = 14;
constexpr quint32 kSwitchTrack = palette::kInputFill;
constexpr quint32 kSwitchBorder = palette::kBorderBright;
constexpr quint32 kSegmentFrom = palette::kViolet;
constexpr quint32 kSegmentTo = palette::kVioletLight;
constexpr quint32 kSegmentText = palette::kTextSecondary;
constexpr int kSegmentTextSize = 15;
// Text fields.
constexpr int kFieldHeight = 50;
constexpr int kFieldIcon = 20;
constexpr quint32 kFieldIconColor = palette::kTextSecondary;
constexpr quint32 kFieldIconDisabled = 0x55FFFFFF;
// Avatar chip.
constexpr int kChipHeight = 30;
constexpr int kChipTextSize = 13;
constexpr quint32 kChipText = 0xFFFFE08A;
constexpr int kChipTextDisabledAlpha = 110;
// Remember switch.
constexpr int kRememberHeight = 36;
constexpr qreal kRememberTextSize = 14;
constexpr qreal kTrackWidth = 44;
constexpr qreal kTrackHeight = 24;
constexpr qreal kThumbInset = 3;
constexpr quint32 kTrackOnFrom = palette::kGold;
constexpr quint32 kTrackOnTo = palette::kGoldDeep;
constexpr quint32 kTrackOff = palette::kRaised;
constexpr quint32 kThumbOn = palette::kOnGold;
constexpr quint32 kThumbOff = 0xFFB8B4D8;
constexpr qreal kSwitchDisabledOpacity = 0.45;
// Error banner.
constexpr int kBannerPadding = 12;
constexpr int kBannerGap = 8;
constexpr int kBannerIcon = 20;
constexpr qreal kBannerRadius = 12;
constexpr qreal kBannerTextSize = 13.5;
constexpr quint32 kBannerFill = palette::kRoseHaze;
constexpr quint32 kBannerBorder = 0x99FF4D6D;
constexpr quint32 kBannerIconColor = palette::kRoseText;
constexpr quint32 kBannerText = 0xFFFFD6DC;
// Submit and the bottom row.
constexpr int kSubmitHeight = 48;
constexpr int kSubmitIcon = 22;
constexpr int kSubmitIconGap = 10;
constexpr int kOwnerIcon = 18;
constexpr qreal kBottomTextSize = 13.5;
constexpr quint32 kOwnerOnColor = palette::kGold;
constexpr quint32 kOwnerOffColor = 0xFFCBB8FF;
constexpr quint32 kBackColor = palette::kAccentText;
constexpr qreal kDisabledTextAlpha = 0.45;
} // namespace identity

using namespace identity;

namespace {

// For words shown to the user: fromLatin1(), used here for names and paths, would turn each byte
// of a multi-byte character into a character of its own.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// One line, cut with an ellipsis at the end.
class RoomNameLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A width of 0 lets the layout make the label narrower than its text. QLabel's own minimum
    // would keep the panel at least as wide as a long room name.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // Only the drawn copy is cut, afresh at each paint; text() keeps the full name, so a wider
        // label shows more of it without being set again.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

// The panel behind the form.
void paintPanelFrame(QPainter &p, const QRectF &area)
{
    // A pen is centred on its path, so half of the 1.2 border would fall outside the area. Moving
    // the frame in by 0.6 on each side keeps the whole stroke visible.
    const QRectF frame = area.adjusted(kPanelBorderWidth / 2, kPanelBorderWidth / 2,
                                       -kPanelBorderWidth / 2, -kPanelBorderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, kPanelRadius, kPanelRadius);
    QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
    fill.setColorAt(0, ui::argb(kPanelFillTop));
    fill.setColorAt(1, ui::argb(kPanelFillBottom));
    // Runs along the diagonal: gold at the top right and bottom left corners, purple across the
    // middle between them.
    QLinearGradient border(frame.topRight(), frame.bottomLeft());
    border.setColorAt(0, ui::argb(kPanelBorderGold));
    border.setColorAt(0.5, ui::argb(kPanelBorderPurple));
    border.setColorAt(1, ui::argb(kPanelBorderGold));
    p.setPen(QPen(QBrush(border), kPanelBorderWidth));
    p.setBrush(fill);
    p.drawPath(shape);
}

// The two type segments on one track.
class TypeSwitch : public QWidget
{
public:
    explicit TypeSwitch(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("typeSwitch"));
        setFixedHeight(kSwitchHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kSwitchInset, kSwitchInset, kSwitchInset, kSwitchInset);
        row->setSpacing(kSwitchInset);
    }

    // The equal stretch of 1 shares the track evenly between the segments. The cast relies on the
    // constructor having installed a QHBoxLayout; another layout type there has to change here
    // too.
    QPushButton *addSegment(const QString &name, const QString &text)
    {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        static_cast<QHBoxLayout *>(layout())->addWidget(b, 1);
        return b;
    }

    // The selection lives only in the button's dynamic property, which the rule [selected="true"]
    // in styleRules() matches. A style sheet does not follow a property change by itself, so the
    // button is unpolished and polished again to have its rules chosen anew.
    static void setSelected(QPushButton *b, bool selected)
    {
        // An unset property also reads as false. Without the isValid() test the first call with
        // false would return here and leave the property unset.
        if (b->property("selected").toBool() == selected && b->property("selected").isValid())
            return;
        b->setProperty("selected", selected);
        b->style()->unpolish(b);
        b->style()->polish(b);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::argb(kSwitchBorder), 1));
        p.setBrush(ui::argb(kSwitchTrack));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSwitchRadius,
                          kSwitchRadius);
    }
};

// The remember switch: its title at the start, the toggle at the end.
class RememberSwitch : public QAbstractButton
{
public:
    explicit RememberSwitch(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("rememberSwitch"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(theme::cairo(kRememberTextSize, 700));
        setFixedHeight(kRememberHeight);
    }
    QSize sizeHint() const override
    {
        return {int(fontMetrics().horizontalAdvance(text()) + kTrackWidth + kPanelSpacing),
                kRememberHeight};
    }

protected:
    // Positions are worked out as if reading left to right and passed through the mirror, so title
    // and track swap sides together when the widget is right to left.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(kSwitchDisabledOpacity);
        const ui::Mirror place(this);
        const bool rtl = place.rtl();
        const QRectF title(0, 0, width() - kTrackWidth - kPanelSpacing, height());
        p.setPen(Qt::white);
        p.drawText(place(title), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, int(title.width())));
        const QRectF track = place(QRectF(width() - kTrackWidth, (height() - kTrackHeight) / 2,
                                          kTrackWidth, kTrackHeight));
        if (isChecked()) {
            // The track is already mirrored here, so its left and right are those of the screen:
            // the lighter to deeper gold runs the same way in both directions.
            QLinearGradient g(track.topLeft(), track.topRight());
            g.setColorAt(0, ui::argb(kTrackOnFrom));
            g.setColorAt(1, ui::argb(kTrackOnTo));
            p.setBrush(g);
        } else {
            p.setBrush(ui::argb(kTrackOff));
        }
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
        // The thumb fills the track's height less the inset on both sides: 24 − 2 × 3 = 18.
        const qreal d = kTrackHeight - 2 * kThumbInset;
        // On sits at the end of the reading direction, as the toolkit's switches do.
        const bool atEnd = isChecked();
        const bool thumbLeft = rtl ? atEnd : !atEnd;
        // Left to right and on, the thumb starts 3 + 18 = 21 before the track's right edge; right
        // to left and on, it starts 3 after the left edge. Off swaps the two.
        const qreal x = thumbLeft ? track.left() + kThumbInset : track.right() - kThumbInset - d;
        p.setBrush(ui::argb(isChecked() ? kThumbOn : kThumbOff));
        p.drawEllipse(QRectF(x, track.top() + kThumbInset, d, d));
    }
};

class ErrorBanner : public QWidget
{
public:
    // Hands the label back through `text`, so the screen can set the message while the banner
    // stays its parent. The label's object name is used twice more, by the colour rule in
    // styleRules() and by the lookup in overflowFor(), so all three must change together.
    ErrorBanner(QWidget *parent, QLabel **text)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("errorBanner"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kBannerPadding, kBannerPadding, kBannerPadding, kBannerPadding);
        row->setSpacing(kBannerGap);
        auto *icon = new QLabel(this);
        icon->setPixmap(ui::iconPixmap(QStringLiteral("error_outline"), kBannerIcon,
                                       ui::argb(kBannerIconColor), 2.0));
        icon->setFixedSize(kBannerIcon, kBannerIcon);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("errorBannerText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(theme::cairo(kBannerTextSize, 700));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // One line of text at least: the room the banner keeps while no error shows.
        label->setMinimumHeight(QFontMetrics(label->font()).lineSpacing());
        row->addWidget(label, 1);
        *text = label;
        // Its place stays in the form while it is hidden, so an error moves no control.
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
    }
    // How much taller than its kept place the banner is at this width (a longer error).
    int overflowFor(int width) const
    {
        // Repeats the constructor's geometry: two paddings plus the taller of icon and one text
        // line. With a line height of 22 that is 24 + 22 = 46, so a banner needing 90 at this
        // width overflows by 44. A change of margins or minimum height has to be made in both
        // places.
        const int reserved =
            2 * kBannerPadding +
            std::max(kBannerIcon,
                     findChild<QLabel *>(QStringLiteral("errorBannerText"))->minimumHeight());
        return std::max(0, heightForWidth(width) - reserved);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::paintPanel(p, rect(),
                       {ui::argb(kBannerFill), {}, ui::argb(kBannerBorder), 1, kBannerRadius});
    }
};

// The style sheet's button background, with the icon and the text centred as one group
// (the style sheet style spreads them apart right to left).
class SubmitButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString label = option.text;
        const QIcon glyph = option.icon;
        // With text and icon taken out of the option, the style draws only the background and its
        // states; both are painted below from the copies made above.
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        const int textW = fontMetrics().horizontalAdvance(label);
        const int iconW = iconSize().width();
        const int groupW = iconW + kSubmitIconGap + textW;
        // For a button 300 wide and a text 80 wide the group is 22 + 10 + 80 = 112, so it starts
        // at 94 and the text at 126, before mirroring. A group wider than the button gives a
        // negative start and sticks out evenly on both sides.
        const int x = (width() - groupW) / 2;
        const ui::Mirror place(this);
        const QRect iconBox =
            place(QRectF(x, (height() - iconSize().height()) / 2, iconW, iconSize().height()))
                .toAlignedRect();
        const QRect textBox =
            place(QRectF(x + iconW + kSubmitIconGap, 0, textW, height())).toAlignedRect();
        glyph.paint(&p, iconBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(textBox, Qt::AlignCenter, label);
    }
};

// Both colours are stored as modes of one icon, so disabling the action is enough to dim it and
// refresh() need not swap icons for that.
QIcon fieldIcon(const QString &name)
{
    QIcon icon;
    icon.addPixmap(ui::iconPixmap(name, kFieldIcon, ui::argb(kFieldIconColor), 2.0), QIcon::Normal);
    icon.addPixmap(ui::iconPixmap(name, kFieldIcon, ui::argb(kFieldIconDisabled), 2.0),
                   QIcon::Disabled);
    return icon;
}

// A flat button's text colour, dimmed while disabled.
// A flat button's text colours, enabled and disabled, as style sheet rules for `selector`.
QString flatColors(const QString &selector, quint32 argb)
{
    const QColor color = ui::argb(argb);
    // %1 stands twice and is filled both times. The three strings go into one arg() call, which
    // replaces them in a single pass, so a percent sign inside one is not taken for a placeholder.
    return QStringLiteral("%1 { color: %2; } %1:disabled { color: %3; }")
        .arg(selector, theme::css(color), theme::css(ui::withAlpha(color, kDisabledTextAlpha)));
}

// QLineEdit::setText() moves the cursor to the end and drops the selection and the undo history.
// refresh() runs for reasons that have nothing to do with typing, so a field that already holds
// the form's text is left alone.
void setTextKeepingCursor(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// The store is taken by value: the coroutine's frame then shares in owning it, and the write can
// finish after the screen that started it is gone.
QCoro::Task<> writeLastAvatar(std::shared_ptr<KeyValueStore> store, int avatar)
{
    co_await store->write(QString::fromLatin1(signin::kLastAvatarKey), QString::number(avatar));
}

} // namespace

// The form panel, with the same look in both layouts.
class SignInPanel : public QWidget
{
public:
    explicit SignInPanel(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("signInPanel"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
        column->setSpacing(kPanelSpacing);
    }
    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(layout()); }
    // Asks the layout for the height at a given width before the panel has that width, which
    // relayout() needs to place it. The word-wrapped error label is what makes the height depend
    // on the width.
    int heightFor(int width) const
    {
        // No invalidate() here: it would post a layout request, which measures again.
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                             : layout()->totalSizeHint().height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintPanelFrame(p, rect());
    }
};

// ---- IdentityLogin --------------------------------------------------------------------------

namespace {

// The request of one sign-in, posted through the screen's callback.
QCoro::Task<SessionInfo> postSignIn(SignInCallback login, QJsonObject room, SignInForm snapshot,
                                    std::optional<QString> token)
{
    // Building the request inside the coroutine puts it under the same attempt() in submit() as
    // the post itself.
    co_return co_await login(buildLoginRequest(room, snapshot, token));
}

} // namespace

// The selectors rest on object names given in buildPanel() and on the properties `selected` and
// `ownerMode`, set by setSelected() and refresh(). Renaming one of them on one side only leaves
// the control without its colours, and nothing reports it.
QString IdentityLogin::styleRules()
{
    QColor chipDisabled = ui::argb(kChipText);
    chipDisabled.setAlpha(kChipTextDisabledAlpha);
    return QStringLiteral("#typeSwitch QPushButton { background: transparent; border: none; "
                          "border-radius: %1px; color: %2; font-size: %3px; font-weight: 800; }"
                          "#typeSwitch QPushButton[selected=\"true\"] { color: white; background: "
                          "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %4, stop:1 %5); }"
                          "#typeSwitch QPushButton:disabled { color: rgba(255,255,255,90); }")
               .arg(int(kSwitchRadius) - kSwitchInset)
               .arg(theme::css(kSegmentText))
               .arg(kSegmentTextSize)
               .arg(theme::css(kSegmentFrom), theme::css(kSegmentTo)) +
           QStringLiteral("QLabel#errorBannerText { color: %1; }"
                          "QLabel#roomName { color: %2; }")
               .arg(theme::css(kBannerText), theme::css(kRoomNameColor)) +
           // The theme's chip, with the form's own pale gold words.
           QStringLiteral("QPushButton#avatarChip { color: %1; font-size: %2px; font-weight: 800; "
                          "padding: 0 14px; }"
                          "QPushButton#avatarChip:disabled { color: %3; }")
               .arg(theme::css(kChipText))
               .arg(kChipTextSize)
               .arg(theme::css(chipDisabled)) +
           flatColors(QStringLiteral("QPushButton#backButton"), kBackColor) +
           flatColors(QStringLiteral("QPushButton#ownerToggle[ownerMode=\"false\"]"),
                      kOwnerOffColor) +
           flatColors(QStringLiteral("QPushButton#ownerToggle[ownerMode=\"true\"]"), kOwnerOnColor);
}

// The parameters are moved into the members first, so keys_ and preview_ are built from server_
// and room_, not from the emptied parameters. logo_, preview_ and panel_ are children of content_,
// which is why relayout() places them in its coordinates.
IdentityLogin::IdentityLogin(RoomInfo room, QString server, SignInCallback login, QWidget *parent)
    : QWidget(parent)
    , room_(std::move(room))
    , server_(std::move(server))
    , login_(std::move(login))
    , store_(protectedStore())
    , keys_(SavedLoginKeys::forRoom(server_, room_.idValue()))
    , scroll_(new QScrollArea(this))
    , content_(new QWidget)
    , logo_(new QLabel(content_))
    , preview_(new RoomPreviewCard(room_, content_))
    , panel_(new SignInPanel(content_))
{
    setObjectName(QStringLiteral("IdentityLogin"));
    scroll_->setObjectName(QStringLiteral("identityScroll"));
    ui::makeClearScroll(scroll_);
    content_->setObjectName(QStringLiteral("identityContent"));
    // The starry background shows through.
    ui::setClearContent(scroll_, content_);
    logo_->setObjectName(QStringLiteral("identityLogo"));
    logo_->setScaledContents(true);
    // A missing picture leaves the label without a pixmap; relayout() then reserves a square for
    // it.
    const QPixmap logo = assetPixmap(QString::fromLatin1(kLogo));
    if (!logo.isNull())
        logo_->setPixmap(logo);

    buildPanel();
    // Installed only after buildPanel(): the filter leads to relayout(), which reads errorBanner_
    // and measures the filled panel.
    content_->installEventFilter(this);
    panel_->installEventFilter(this);

    refresh();
    // The form is usable at once; the saved sign-ins fill it when they arrive.
    QTimer::singleShot(0, this, [this] { detach(load()); });
}

IdentityLogin::~IdentityLogin() = default;

// Creates the controls once, in the order they stand in the column, which is also their default
// tab order. Later changes only show, hide, enable or fill them through refresh(). Text fields
// write straight into form_, while the other inputs change the state and then call refresh().
void IdentityLogin::buildPanel()
{
    QVBoxLayout *column = panel_->column();

    roomName_ = new RoomNameLabel(drawnText(room_.name()), panel_);
    roomName_->setObjectName(QStringLiteral("roomName"));
    roomName_->setTextFormat(Qt::PlainText);
    roomName_->setFont(theme::cairo(kRoomNameSize, 900));
    column->addWidget(roomName_);

    auto *types = new TypeSwitch(panel_);
    visitorButton_ =
        types->addSegment(QStringLiteral("typeVisitor"), utf8(signin::kVisitorSegment));
    memberButton_ = types->addSegment(QStringLiteral("typeMember"), utf8(signin::kMemberSegment));
    connect(visitorButton_, &QPushButton::clicked, this, [this] { selectType(signin::kVisitor); });
    connect(memberButton_, &QPushButton::clicked, this, [this] { selectType(signin::kMember); });
    column->addWidget(types);

    // The common look of the four fields: hint, leading icon, optional trailing control.
    auto deco = [this, column](const char *name, const char *hint, const char *icon) {
        auto *edit = new QLineEdit(panel_);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(utf8(hint));
        edit->setFixedHeight(kFieldHeight);
        // Text starts at the right whatever its script, like the rest of the form.
        edit->setAlignment(Qt::AlignAbsolute | (ui::isRtl(this) ? Qt::AlignRight : Qt::AlignLeft));
        edit->addAction(fieldIcon(QString::fromLatin1(icon)), QLineEdit::LeadingPosition);
        // Return sends the form from each of the four fields, also while a submit is out; the
        // busy_ test at the start of submit() stops the second one.
        connect(edit, &QLineEdit::returnPressed, this, [this] { detach(submit()); });
        column->addWidget(edit);
        return edit;
    };

    nicknameInput_ = deco("nicknameInput", signin::kNicknameHint, "person");
    savedNamesAction_ = nicknameInput_->addAction(fieldIcon(QStringLiteral("arrow_drop_down")),
                                                  QLineEdit::TrailingPosition);
    savedNamesAction_->setObjectName(QStringLiteral("savedNamesButton"));
    savedNamesAction_->setToolTip(utf8(signin::kSavedNamesTip));
    connect(savedNamesAction_, &QAction::triggered, this, [this] { detach(openSavedNames()); });
    // Only the form is updated, with no refresh(): the field already shows the text. When
    // refresh() sets a field instead, this signal writes the same text back into form_, and the
    // exchange ends there.
    connect(nicknameInput_, &QLineEdit::textChanged, this,
            [this](const QString &text) { form_.nickname = text; });

    passwordInput_ = deco("passwordInput", signin::kPasswordHint, "lock");
    // Starts with an empty icon; refresh() gives it the open or crossed eye to match
    // obscurePassword_, first at the end of the constructor.
    eyeAction_ = passwordInput_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eyeAction_->setObjectName(QStringLiteral("passwordEye"));
    connect(eyeAction_, &QAction::triggered, this, [this] {
        obscurePassword_ = !obscurePassword_;
        refresh();
    });
    connect(passwordInput_, &QLineEdit::textChanged, this,
            [this](const QString &text) { form_.password = text; });

    otpInput_ = deco("otpInput", signin::kOtpHint, "security");
    // A hint for on-screen keyboards only. It filters nothing, so other characters can still be
    // typed or pasted into the field.
    otpInput_->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(otpInput_, &QLineEdit::textChanged, this,
            [this](const QString &text) { form_.otp = text; });

    roomPasswordInput_ = deco("roomPasswordInput", signin::kRoomPasswordHint, "lock");
    roomPasswordInput_->setEchoMode(QLineEdit::Password);
    connect(roomPasswordInput_, &QLineEdit::textChanged, this,
            [this](const QString &text) { form_.roomPassword = text; });

    carousel_ = new AvatarCarousel(panel_);
    // A step in the carousel changes the form alone, whereas a pick in the dialog also writes the
    // last-avatar key at once. Both clamp the number before it reaches form_.
    connect(carousel_, &AvatarCarousel::avatarChosen, this, [this](int avatar) {
        if (busy_)
            return;
        form_.avatar = clampAvatar(avatar);
        refresh();
    });
    connect(carousel_, &AvatarCarousel::pickerRequested, this,
            [this] { detach(openAvatarPicker()); });
    column->addWidget(carousel_);

    avatarChip_ = new QPushButton(panel_);
    avatarChip_->setObjectName(QStringLiteral("avatarChip"));
    avatarChip_->setProperty("tilmoButton", QStringLiteral("chip"));
    avatarChip_->setCursor(Qt::PointingHandCursor);
    avatarChip_->setFixedHeight(kChipHeight);
    connect(avatarChip_, &QPushButton::clicked, this, [this] { detach(openAvatarPicker()); });
    column->addWidget(avatarChip_, 0, Qt::AlignHCenter);

    rememberSwitch_ = new RememberSwitch(panel_);
    // refresh() sets the switch from form_.remember, which emits this signal again. The comparison
    // ends that circle, as the form already holds the value by then.
    connect(rememberSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (form_.remember == on)
            return;
        form_.remember = on;
        refresh();
    });
    column->addWidget(rememberSwitch_);

    // The constructor fills errorBannerText_, which refresh() uses from then on.
    errorBanner_ = new ErrorBanner(panel_, &errorBannerText_);
    column->addWidget(errorBanner_);

    submitButton_ = new SubmitButton(panel_);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setProperty("tilmoButton", QStringLiteral("filled"));
    submitButton_->setCursor(Qt::PointingHandCursor);
    submitButton_->setFixedHeight(kSubmitHeight);
    submitButton_->setIconSize(QSize(kSubmitIcon, kSubmitIcon));
    QIcon login;
    login.addPixmap(ui::iconPixmap(QStringLiteral("login"), kSubmitIcon, Qt::white, 2.0),
                    QIcon::Normal);
    // White at alpha 140 is the icon's disabled look, picked by SubmitButton when it paints during
    // a submit.
    login.addPixmap(
        ui::iconPixmap(QStringLiteral("login"), kSubmitIcon, QColor(255, 255, 255, 140), 2.0),
        QIcon::Disabled);
    submitButton_->setIcon(login);
    theme::elevate(submitButton_);
    connect(submitButton_, &QPushButton::clicked, this, [this] { detach(submit()); });
    column->addWidget(submitButton_);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(kPanelSpacing);
    backButton_ = new QPushButton(utf8(signin::kBackToRooms), panel_);
    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setProperty("tilmoButton", QStringLiteral("text"));
    backButton_->setCursor(Qt::PointingHandCursor);
    backButton_->setFont(theme::cairo(kBottomTextSize, 700));
    theme::elevate(backButton_);
    connect(backButton_, &QPushButton::clicked, this, [this] { goBack(); });
    bottom->addWidget(backButton_);
    bottom->addStretch(1);
    ownerToggle_ = new QPushButton(panel_);
    ownerToggle_->setObjectName(QStringLiteral("ownerToggle"));
    // Given a value before the first refresh(), so that one of the two ownerToggle colour rules
    // matches from the start; with the property unset neither would.
    ownerToggle_->setProperty("ownerMode", false);
    ownerToggle_->setProperty("tilmoButton", QStringLiteral("text"));
    ownerToggle_->setCursor(Qt::PointingHandCursor);
    ownerToggle_->setFont(theme::cairo(kBottomTextSize, 700));
    ownerToggle_->setIconSize(QSize(kOwnerIcon, kOwnerIcon));
    theme::elevate(ownerToggle_);
    connect(ownerToggle_, &QPushButton::clicked, this, [this] {
        if (busy_)
            return;
        form_.toggleOwnerMode();
        refresh();
    });
    bottom->addWidget(ownerToggle_);
    column->addLayout(bottom);
}

// The segments do not select themselves when clicked. The type is changed in the form, and
// refresh() then marks the matching segment and shows or hides the password and code fields.
void IdentityLogin::selectType(const char *type)
{
    if (busy_)
        return;
    form_.selectType(QString::fromLatin1(type));
    refresh();
}

// False as long as the code field is showing with something in it. isHidden() asks for the field's
// own flag; isVisible() would also be false when just a parent is out of sight, and the answer
// would then ignore a code still standing there.
bool IdentityLogin::fadesOnLeave() const
{
    return otpInput_->isHidden() || otpInput_->text().isEmpty();
}

// Leaves without a result, unlike a finished sign-in, which passes the session on. With no
// navigator above the screen the click does nothing.
void IdentityLogin::goBack()
{
    if (busy_)
        return;
    if (ui::Navigator *navigator = ui::Navigator::of(this))
        navigator->remove(this);
}

// Overwrites the form from one saved entry; the fields follow through refresh(), so nothing has to
// be set on them here.
void IdentityLogin::apply(const SavedLogin &entry)
{
    applySavedLogin(form_, entry);
    refresh();
}

QCoro::Task<> IdentityLogin::load()
{
    QPointer<IdentityLogin> self = this;
    // Store and keys are copied into the coroutine's frame, so the read does not reach through
    // `this` while the screen may be going away.
    const std::shared_ptr<KeyValueStore> store = store_;
    const SavedLoginKeys keys = keys_;
    // Named: GCC 12 destroys a closure temporary inside a co_await expression twice.
    std::function<bool()> alive = [self] {
        return !self.isNull();
    };
    const auto stored = co_await attempt(readSavedLogins(store, keys, std::move(alive)));
    if (!self)
        co_return;
    // A failed read leaves loaded_ false, and submit() passes that on to the saving step, which
    // can then tell an unread list from an empty one. The form itself stays as typed.
    if (stored.failed()) {
        savedLogins_.clear();
        errorText_ = utf8(signin::kSavedLoginsReadError);
        refresh();
        co_return;
    }
    // No failure but no data either: the form, the list and loaded_ stay untouched, and no message
    // shows.
    if (!stored.value())
        co_return;
    // One state change: the newest entry replaces whatever the fields hold now.
    applyStoredSignIns(form_, savedLogins_, *stored.value());
    loaded_ = true;
    refresh();
}

// Works in four steps: lock the form, read the device token for an owner sign-in, post, then
// either report the failure or save and leave. The screen may disappear at each co_await, so what
// is needed later is copied to locals first, and members are used only after `self` has been
// tested.
QCoro::Task<> IdentityLogin::submit()
{
    if (busy_)
        co_return;
    QPointer<IdentityLogin> self = this;
    // Remembered so that typing can go on after a failure. A widget outside this screen is
    // dropped, since giving it the keyboard later would interfere elsewhere; the QPointer covers
    // one deleted in the meantime.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !isAncestorOf(focused))
        focused.clear();
    // Disabling the focused field hands the keyboard on, and the scroll area would scroll to
    // wherever it lands: the form stays where the user had it.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // Set before the first co_await, so a second click or Return during the request ends at the
    // test above. refresh() then disables the controls and changes the submit text.
    busy_ = true;
    errorText_.clear();
    refresh();
    scroll_->verticalScrollBar()->setValue(scrolled);

    // What the user sent: the load may still refill the form while the request is out, and
    // the saving step must store this, not that.
    const SignInForm snapshot = form_;
    const std::shared_ptr<KeyValueStore> store = store_;
    const SavedLoginKeys keys = keys_;
    const SignInCallback login = login_;
    const QJsonObject room = room_.json();
    const QString server = server_;

    std::optional<SessionInfo> session;
    QString failure;
    std::optional<QString> token;
    bool tokenFailed = false;
    // Only an owner sign-in needs the token. For the others it stays empty and the post goes out
    // at once.
    if (snapshot.isOwnerSignIn()) {
        const auto read = co_await attempt(readOwnerDeviceToken(store, server));
        if (!self)
            co_return;
        // Kept apart from `token`, because an empty token alone does not mean failure. Only a
        // failed read skips the post, and its text then takes the same error path as a refused
        // sign-in.
        tokenFailed = read.failed();
        if (read)
            token = read.value();
        else
            failure = read.failure().text();
    }
    if (!tokenFailed) {
        auto reply = co_await attempt(postSignIn(login, room, snapshot, token));
        if (reply)
            session = std::move(reply.value());
        else
            failure = reply.failure().text();
    }

    // One exit for both kinds of failure. The form stays filled, and submitFailed() works on
    // form_, not on the snapshot, so a step it sets shows at the next refresh().
    if (!session) {
        if (!self)
            co_return;
        // Gives submitFailed() some text to work on; refresh() hides the banner when errorText_ is
        // empty, and a failure without words could go unnoticed.
        if (failure.isEmpty())
            failure = QStringLiteral("Exception");
        // Read before submitFailed() changes the form, as the focus rule below compares the step
        // before and after.
        const bool codeAskedBefore = form_.otpStep;
        errorText_ = form_.submitFailed(failure);
        // The lock goes before the refresh() and the focus after it: a disabled widget does not
        // accept setFocus(), and the code field has to be visible first.
        busy_ = false;
        refresh();
        // The code field takes the keyboard when it has just appeared; otherwise typing
        // goes on where it was.
        // It also takes it after a refused code, which left the field empty.
        if ((!codeAskedBefore || form_.otp.isEmpty()) && form_.otpStep && otpInput_->isVisible())
            otpInput_->setFocus();
        else if (focused && focused->isVisible())
            focused->setFocus();
        // Last, because moving the focus can scroll the area to the focused field.
        scroll_->verticalScrollBar()->setValue(scrolled);
        co_return;
    }

    // The sign-in stands even if the screen went away meanwhile: its saving still runs.
    QList<SavedLogin> saved;
    bool savedLoaded = false;
    // With the screen gone, the list stays empty and savedLoaded false, so the saving step is told
    // that no loaded list came with the call.
    if (self) {
        saved = savedLogins_;
        savedLoaded = loaded_;
    }
    const QJsonObject replyMap = session->json();
    // Gets the snapshot, so edits or a late load() that reached form_ during the request are not
    // stored as what was sent.
    const SaveOutcome outcome =
        co_await saveAfterSignIn(store, keys, saved, savedLoaded, snapshot, replyMap);
    if (!self)
        co_return;
    savedLogins_ = outcome.savedLogins;
    // A failed save costs only a notice. The session is still handed on below, and the list
    // returned by the saving step is taken over in both cases.
    if (!outcome.ok) {
        if (ui::Overlay *overlay = ui::Overlay::of(this))
            overlay->showSnackBar(utf8(signin::kSaveFailedNotice),
                                  signin::kSaveFailedNoticeDuration,
                                  ui::Overlay::SnackBarTone::Error);
    }
    // The screen leads straight into the room: its picture, still busy, stays until the room
    // has come in over it. The code in it is spent and does not show.
    otpInput_->clear();
    // Done while busy_ is still true, so the controls stay locked as the session is passed on as
    // the result.
    if (ui::Navigator *navigator = ui::Navigator::of(this))
        navigator->remove(this, QVariant::fromValue(*session), ui::Navigator::Leave::HandOver);
    // Reached with or without a navigator; without one the screen stays where it is and has to
    // accept input again.
    busy_ = false;
    refresh();
}

QCoro::Task<> IdentityLogin::openAvatarPicker()
{
    if (busy_)
        co_return;
    ui::Overlay *overlay = ui::Overlay::of(this);
    if (!overlay)
        co_return;
    QPointer<IdentityLogin> self = this;
    ui::OverlayOptions options;
    options.margin = kWideMargin;
    // Waits until the dialog closes. The result is the avatar number tapped, or a null variant
    // when the dialog was closed without a choice.
    const QVariant picked = co_await overlay->show(new AvatarPicker(form_.avatar), options);
    // busy_ is tested a second time because a submit may have begun while the dialog was open, and
    // the form must not change under it. A null or non-numeric result keeps the present avatar.
    if (!self || busy_ || !picked.canConvert<int>() || picked.isNull())
        co_return;
    form_.avatar = clampAvatar(picked.toInt());
    // Not awaited: the next accepted sign-in writes the key again anyway.
    detach(writeLastAvatar(store_, form_.avatar));
    refresh();
}

QCoro::Task<> IdentityLogin::openSavedNames()
{
    if (busy_)
        co_return;
    ui::Overlay *overlay = ui::Overlay::of(this);
    if (!overlay)
        co_return;
    QPointer<IdentityLogin> self = this;
    // A copy, because the menu answers with an index. load() or a finished save can replace
    // savedLogins_ while the menu is open, and the same index would then name another entry.
    const QList<SavedLogin> entries = savedLogins_;
    QStringList names;
    for (const SavedLogin &entry : entries)
        names << entry.nickname();
    auto *menu = new SavedNamesMenu(names, utf8(signin::kNoSavedNames));
    // Hangs under the field from its trailing end, where the button is.
    const bool rtl = ui::isRtl(this);
    // The overlay is no ancestor of the field: map through the screen.
    const QRect field(overlay->mapFromGlobal(nicknameInput_->mapToGlobal(QPoint(0, 0))),
                      nicknameInput_->size());
    // Never wider than the field it hangs under.
    const int menuWidth = std::min(menu->sizeHint().width(), field.width());
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Anchored;
    options.barrier = Qt::transparent;
    // For a field from x = 100 with width 300 and a menu 200 wide, this gives 100 + 200 = 300
    // right to left. Left to right it gives 399 − 200 = 199, since QRect::right() is the last
    // pixel inside. The y is half a panel spacing, 6, below the field.
    options.anchor = QPoint(rtl ? field.left() + menuWidth : field.right() - menuWidth,
                            field.bottom() + kPanelSpacing / 2);
    options.maxWidth = menuWidth;
    const QVariant chosen = co_await overlay->show(menu, options);
    if (!self || busy_ || chosen.isNull() || !chosen.canConvert<int>())
        co_return;
    // The range test also covers an empty list, where no index is valid.
    const int index = chosen.toInt();
    if (index >= 0 && index < entries.size())
        apply(entries.at(index));
}

// The one way from state to widgets: code that changes form_, busy_, errorText_ or
// obscurePassword_ calls it afterwards. It may run at any time and as often as needed, because
// setters that would disturb the user or signal back are skipped when nothing differs.
void IdentityLogin::refresh()
{
    const bool member = form_.isMember();
    const bool enabled = !busy_;

    TypeSwitch::setSelected(visitorButton_, !member);
    TypeSwitch::setSelected(memberButton_, member);
    setTextKeepingCursor(nicknameInput_, form_.nickname);
    setTextKeepingCursor(passwordInput_, form_.password);
    setTextKeepingCursor(otpInput_, form_.otp);
    setTextKeepingCursor(roomPasswordInput_, form_.roomPassword);

    // Hiding does not clear: a password typed as a member remains in the form and is there again
    // after switching back, unless selectType() on the form changes it.
    passwordInput_->setVisible(member);
    passwordInput_->setEchoMode(obscurePassword_ ? QLineEdit::Password : QLineEdit::Normal);
    // The open eye while hidden: tapping it shows the password.
    eyeAction_->setIcon(fieldIcon(obscurePassword_ ? QStringLiteral("visibility")
                                                   : QStringLiteral("visibility_off")));
    // All three must hold; leaving owner mode or the member type is enough to take the field away.
    otpInput_->setVisible(member && form_.ownerMode && form_.otpStep);
    roomPasswordInput_->setVisible(room_.isProtected());

    carousel_->setAvatar(form_.avatar);
    avatarChip_->setText(bidi::rtlArgs(utf8(signin::kAvatarChip), {QString::number(form_.avatar)}));
    rememberSwitch_->setText(utf8(member ? signin::kRememberMember : signin::kRememberVisitor));
    if (rememberSwitch_->isChecked() != form_.remember)
        rememberSwitch_->setChecked(form_.remember);

    // The label is set even while the banner is hidden. Its place stays in the layout and is
    // measured from that text, so the words of an old long error would keep the form stretched.
    errorBanner_->setVisible(!errorText_.isEmpty());
    errorBannerText_->setText(drawnText(shownFailureText(errorText_), identity::kMaxBannerText));

    submitButton_->setText(utf8(busy_ ? signin::kSubmitting : signin::kSubmit));
    const bool owner = form_.ownerMode;
    const QColor ownerColor = ui::argb(owner ? kOwnerOnColor : kOwnerOffColor);
    ownerToggle_->setText(utf8(owner ? signin::kOwnerOn : signin::kOwnerOff));
    // The two ownerToggle rules in styleRules() choose the text colour by this property.
    ui::setStyleProperty(ownerToggle_, "ownerMode", owner);
    // The colour is baked into the pixmaps, so a change of mode needs a new icon; the style sheet
    // reaches only the text.
    QIcon premium;
    premium.addPixmap(
        ui::iconPixmap(QStringLiteral("workspace_premium"), kOwnerIcon, ownerColor, 2.0),
        QIcon::Normal);
    premium.addPixmap(ui::iconPixmap(QStringLiteral("workspace_premium"), kOwnerIcon,
                                     ui::withAlpha(ownerColor, kDisabledTextAlpha), 2.0),
                      QIcon::Disabled);
    ownerToggle_->setIcon(premium);

    // A braced list needs one element type, hence the casts to QWidget. A new control has to be
    // added here, or it stays usable during a submit.
    for (QWidget *control :
         {static_cast<QWidget *>(visitorButton_), static_cast<QWidget *>(memberButton_),
          static_cast<QWidget *>(nicknameInput_), static_cast<QWidget *>(passwordInput_),
          static_cast<QWidget *>(otpInput_), static_cast<QWidget *>(roomPasswordInput_),
          static_cast<QWidget *>(carousel_), static_cast<QWidget *>(avatarChip_),
          static_cast<QWidget *>(rememberSwitch_), static_cast<QWidget *>(submitButton_),
          static_cast<QWidget *>(backButton_), static_cast<QWidget *>(ownerToggle_)})
        control->setEnabled(enabled);
    // Actions are no widgets and so cannot go through the loop.
    savedNamesAction_->setEnabled(enabled);
    eyeAction_->setEnabled(enabled);

    // After all texts and visibilities are set, because the panel's height is measured from them.
    // The signal follows on each call, whether or not anything changed.
    relayout();
    Q_EMIT stateChanged();
}

// Places logo, preview and panel without a layout. Called by refresh(), by a resize of the screen
// and by eventFilter(), so it must give the same result when repeated. The scroll range comes from
// the minimum height set at the end.
void IdentityLogin::relayout()
{
    const bool wide = isWide();
    preview_->setVisible(wide);
    // Placed in the scrolled content, centred in what the viewport shows of it.
    const int vw = content_->width();
    const int vh = scroll_->viewport()->height();
    // Centred on the screen, not on the viewport: a scroll bar that comes with a longer error
    // moves nothing sideways.
    const int screenW = width();
    // Where the content begins on the screen. It is not 0 when a scroll bar stands at the left, as
    // it does right to left, or when the content is scrolled sideways.
    const int viewportX = content_->mapTo(this, QPoint()).x();
    // Screen 1000, row 792: (1000 − 792) / 2 = 104 from the screen's edge. With a bar of 15 at the
    // left the content starts at 15, so x becomes 89 and the row still stands at 104. The inner
    // max() keeps the upper bound from falling below the margin when the row does not fit;
    // std::clamp() is undefined for crossed bounds, and here the row starts at the margin.
    auto centred = [&](int w, int margin) {
        return std::clamp((screenW - w) / 2 - viewportX, margin, std::max(margin, vw - w - margin));
    };
    const QPixmap logo = logo_->pixmap();
    // A square stands in when there is no picture, which also avoids dividing by a height of 0.
    const qreal aspect =
        logo.isNull() || logo.height() == 0 ? 1.0 : logo.width() / qreal(logo.height());
    int needed = 0;
    if (wide) {
        const int logoH = qRound(kWideLogoWidth / aspect);
        const QSize cardSize = preview_->sizeHint();
        const int columnH = logoH + kLogoPreviewGap + cardSize.height();
        const int panelH = panel_->heightFor(kWidePanelWidth);
        // Placed by its height without a longer error's extra lines: those grow it downwards.
        const int placedH = panelH - bannerOverflow(kWidePanelWidth);
        const int rowW = std::min(kWideMaxRow, kWideLogoWidth + kColumnGap + kWidePanelWidth);
        const int rowH = std::max(columnH, placedH);
        // Uses the panel's full height, unlike the placing below, so the extra lines of a long
        // error can be scrolled to.
        needed = std::max(columnH, panelH) + 2 * kWideMargin;
        // With a row of 600 and a viewport of 900 the top is (900 − 600) / 2 = 150. A viewport of
        // 500 is less than 600 + 48, so the top stays at 24 and the rest scrolls.
        const int top = std::max(kWideMargin, (std::max(vh, rowH + 2 * kWideMargin) - rowH) / 2);
        const int left = centred(rowW, kWideMargin);
        // Right to left: the logo column comes first, at the right.
        const bool rtl = ui::isRtl(this);
        // With left = 104 the logo column stands at 104 + 792 − 340 = 556 right to left and the
        // panel at 104. Left to right the column is at 104 and the panel at 104 + 792 − 420 = 476,
        // which leaves the gap of 32.
        const int columnX = rtl ? left + rowW - kWideLogoWidth : left;
        const int panelX = rtl ? left : left + rowW - kWidePanelWidth;
        const int columnY = top + (rowH - columnH) / 2;
        logo_->setGeometry(columnX, columnY, kWideLogoWidth, logoH);
        // Centred under the logo; a card wider than 340 gets a negative offset and reaches past it
        // evenly on both sides.
        preview_->setGeometry(columnX + (kWideLogoWidth - cardSize.width()) / 2,
                              columnY + logoH + kLogoPreviewGap, cardSize.width(),
                              cardSize.height());
        // The position comes from placedH and the size from panelH: if an error adds 40, the top
        // edge stays and the bottom moves down by 40.
        panel_->setGeometry(panelX, top + (rowH - placedH) / 2, kWidePanelWidth, panelH);
    } else {
        // A screen of 400 gives 400 − 28 = 372, one of 1000 is capped at 410. The viewport's width
        // limits it when a scroll bar takes room, and the lower bound of 0 catches a screen
        // narrower than its two margins.
        const int columnW =
            std::clamp(std::min(screenW - 2 * kNarrowMargin, vw), 0, kNarrowMaxWidth);
        // Here the height is fixed and the width follows: an aspect of 2 gives 164.
        const int logoW = qRound(kNarrowLogoHeight * aspect);
        const int panelH = panel_->heightFor(columnW);
        const int columnH = kNarrowLogoHeight + kNarrowLogoGap + panelH;
        const int placedH = columnH - bannerOverflow(columnW);
        needed = columnH + 2 * kNarrowMargin;
        const int top =
            std::max(kNarrowMargin, (std::max(vh, placedH + 2 * kNarrowMargin) - placedH) / 2);
        // The margin is 0 because columnW already leaves it out: (400 − 372) / 2 = 14.
        const int x = centred(columnW, 0);
        logo_->setGeometry(x + (columnW - logoW) / 2, top, logoW, kNarrowLogoHeight);
        panel_->setGeometry(x, top + kNarrowLogoHeight + kNarrowLogoGap, columnW, panelH);
    }
    // A new minimum can resize content_, and that event leads back here through eventFilter().
    // Skipping an equal value lets the round end.
    if (content_->minimumHeight() != needed)
        content_->setMinimumHeight(needed);
}

// Extra height of a long error at a panel width. The banner is narrower by the padding on both
// sides, so a panel of 420 asks for 420 − 44 = 376. isHidden() is used because isVisible() is
// false for everything until the screen itself is shown.
int IdentityLogin::bannerOverflow(int panelWidth) const
{
    if (errorBanner_->isHidden())
        return 0;
    return static_cast<const ErrorBanner *>(errorBanner_)
        ->overflowFor(panelWidth - 2 * kPanelPadding);
}

// Catches what resizeEvent() does not see: the content changing size, as when a scroll bar comes
// or goes, and the panel's layout reporting new needs after a text or a visibility changed. Both
// events still go on to their widgets.
bool IdentityLogin::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == content_ && event->type() == QEvent::Resize) ||
        (watched == panel_ && event->type() == QEvent::LayoutRequest))
        relayout();
    return QWidget::eventFilter(watched, event);
}

void IdentityLogin::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll area gets its size first, since relayout() reads the content's width and the
    // viewport's height. The explicit call is needed too: when the content is held at its minimum
    // height, a change of the screen's height alone may not resize it.
    scroll_->setGeometry(rect());
    relayout();
}

// The picture is fetched again by paintEvent() when the screen comes back, so dropping it costs a
// new load and no state.
void IdentityLogin::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Painted from the full picture while shown; not kept for a screen out of sight.
    forgetAsset(QString::fromLatin1(kBackground));
}

void IdentityLogin::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The plain colour goes down first, so the screen has a ground even without a picture; the
    // dimming comes last because it has to cover both.
    p.fillRect(rect(), ui::argb(kBackdrop));
    const QPixmap bg = assetPixmap(QString::fromLatin1(kBackground));
    ui::drawCover(p, rect(), bg);
    p.fillRect(rect(), ui::argb(kDim));
}

} // namespace tilmo
