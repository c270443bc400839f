/*
 * Turns the room's contest record and my role into a strip across the room. A free function first
 * reduces both to a look: the kind of strip, its texts and the button's label. The widget keeps
 * the last look, and refresh() recomputes it when the effects or the presence topic changes, then
 * passes texts, visibility and height to the child widgets. Painting covers just the fill, the
 * bottom line and the icon, and reads the same stored look, so new state shows only after
 * refresh() has run.
 */
#include "room/standard/contest_banner.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/rtl.h"
#include "platform/ui/style_rules.h"
#include "room/standard/contest_dialog.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo {

namespace contestbanner {
constexpr const char *kRunning = "🏆 مسابقة جارية: ";
constexpr const char *kWinnerIn = "🎉 الفائز في ";
constexpr const char *kPrize = "الجائزة: ";
constexpr const char *kRoyalPrize = "جائزة ملكية";
constexpr const char *kNew = "مسابقة جديدة";
constexpr const char *kManage = "إدارة";
constexpr const char *kIdle = "لا توجد مسابقة جارية الآن";
constexpr quint32 kRunningFrom = palette::kViolet;
constexpr quint32 kRunningTo = palette::kPanelFill;
constexpr quint32 kWonFrom = palette::kAmberSun;
constexpr quint32 kWonTo = palette::kWarning;
constexpr quint32 kIdleFill = palette::kGlassFill;
constexpr quint32 kLine = palette::kGold;
constexpr quint32 kHeadline = palette::kTextPrimary;
constexpr quint32 kPrizeText = palette::kGold;
constexpr quint32 kIdleText = palette::kTextSecondary;
constexpr int kHeight = 52;
constexpr int kIdleHeight = 34;
constexpr int kPadX = 12;
constexpr int kPadY = 6;
constexpr int kGap = 10;
// The constructor keeps kPadX + kIcon + kGap = 12 + 24 + 10 = 46 px free at the right, and
// paintEvent() draws the icon into that space. Changing one of the three moves text and icon
// together.
constexpr int kIcon = 24;
constexpr qreal kLineWidth = 1.5;
constexpr qreal kHeadlineSize = 13.5;
constexpr qreal kPrizeSize = 12;
} // namespace contestbanner

using namespace contestbanner;

namespace {
// The selector needs both the object name and the tilmoButton property that the constructor sets;
// with either one changed, this gold no longer applies.
QString styleRules()
{
    return QStringLiteral("QPushButton#contestButton[tilmoButton=\"flat\"] { color: %1; }")
        .arg(ui::css(palette::kGold));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

// Without a contest and without staff rights the default look comes back: Hidden, all texts empty.
// Empty strings are a signal here, since refresh() hides the prize line and the button on them.
ContestBannerLook contestBannerLook(const std::optional<ContestInfo> &contest, bool staff)
{
    ContestBannerLook look;
    if (!contest) {
        if (staff) {
            look.kind = ContestBannerLook::Kind::Idle;
            look.headline = QString::fromUtf8(kIdle);
            look.shownHeadline = look.headline;
            look.button = QString::fromUtf8(kNew);
        }
        return look;
    }
    // The presence of the winner's key alone decides between Won and Running; the record's active
    // flag plays no part here.
    const bool won = contest->contains(QStringLiteral("winnerNickname"));
    look.kind = won ? ContestBannerLook::Kind::Won : ContestBannerLook::Kind::Running;
    look.headline = won ? QString::fromUtf8(kWinnerIn) + u'"' + contest->title() + u'"' +
                              QStringLiteral(": ") + contest->winnerNickname()
                        : QString::fromUtf8(kRunning) + contest->title();
    using bidi::isolated;
    // The same wording as headline, built a second time with the outside texts isolated. A change
    // to one sentence must be made in the other too.
    look.shownHeadline =
        bidi::rtlLine(won ? QString::fromUtf8(kWinnerIn) + u'"' + isolated(contest->title()) +
                                u'"' + QStringLiteral(": ") + isolated(contest->winnerNickname())
                          : QString::fromUtf8(kRunning) + isolated(contest->title()));
    look.prizeLine = contest->has(QStringLiteral("prize"))
                         ? QString::fromUtf8(kPrize) + contest->prize()
                         : QString::fromUtf8(kRoyalPrize);
    // After a win the button offers a new contest, during a run the managing of it; both open the
    // same dialog.
    if (staff)
        look.button = QString::fromUtf8(won ? kNew : kManage);
    return look;
}

ContestBanner::ContestBanner(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("contestBanner"));
    setLayoutDirection(Qt::RightToLeft);
    auto *row = new QHBoxLayout(this);
    // Margins are not mirrored: the icon's room is at the right, where the strip's text starts.
    row->setContentsMargins(kPadX, kPadY, kPadX + kIcon + kGap, kPadY);
    row->setSpacing(kGap);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    headline_ = new ui::ElidedLabel(this);
    headline_->setLook(theme::cairo(kHeadlineSize, 800), ui::argb(kHeadline));
    prize_ = new ui::ElidedLabel(this);
    prize_->setLook(theme::cairo(kPrizeSize, 700), ui::argb(kPrizeText));
    lines->addWidget(headline_);
    lines->addWidget(prize_);
    row->addLayout(lines, 1);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("contestButton"));
    button_->setProperty("tilmoButton", QStringLiteral("flat"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(theme::cairo(13, 800));
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this,
            [this] { detach(openContestDialog(state_, window())); });
    // Not a ViewRefresh: the strip hides itself while it has nothing to show, and must still
    // hear of the next contest.
    connect(&state_->effects(), &RoomTopic::changed, this, &ContestBanner::refresh);
    // Presence matters because my role decides whether the strip has a button, and whether it
    // shows at all without a contest.
    connect(&state_->presence(), &RoomTopic::changed, this, &ContestBanner::refresh);
    refresh();
}

// The height follows the stored look, so look_ has to be set before this is asked.
QSize ContestBanner::sizeHint() const
{
    return {QWidget::sizeHint().width(),
            look_.kind == ContestBannerLook::Kind::Idle ? kIdleHeight : kHeight};
}

void ContestBanner::refresh()
{
    const bool staff = state_->presence().myRole() != RoomRole::Visitor;
    ContestBannerLook look = contestBannerLook(state_->effects().contest(), staff);
    // Compared before the move below overwrites the old look.
    const bool kindChanged = look.kind != look_.kind;
    look_ = std::move(look);
    headline_->setText(look_.shownHeadline);
    headline_->setLook(
        theme::cairo(kHeadlineSize, 800),
        ui::argb(look_.kind == ContestBannerLook::Kind::Idle ? kIdleText : kHeadline));
    prize_->setText(look_.prizeLine);
    // With the prize line gone, the idle strip's headline has 34 - 2 * 6 = 22 px to itself.
    prize_->setVisible(!look_.prizeLine.isEmpty());
    button_->setText(look_.button);
    button_->setVisible(!look_.button.isEmpty());
    setFixedHeight(sizeHint().height());
    setVisible(look_.kind != ContestBannerLook::Kind::Hidden);
    if (kindChanged)
        updateGeometry();
    // The fill and the icon come from look_, not from a child widget, so they need their own
    // repaint.
    update();
}

void ContestBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (look_.kind == ContestBannerLook::Kind::Idle) {
        p.fillRect(r, ui::argb(kIdleFill));
    } else {
        const bool won = look_.kind == ContestBannerLook::Kind::Won;
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, ui::argb(won ? kWonFrom : kRunningFrom));
        fill.setColorAt(1, ui::argb(won ? kWonTo : kRunningTo));
        p.fillRect(r, fill);
    }
    p.setPen(QPen(ui::argb(kLine), kLineWidth));
    // The pen is centred on its line: at height 52 it runs at y = 51.25 and covers 50.5 to 52, so
    // none of the 1.5 px is cut off.
    p.drawLine(QPointF(0, height() - kLineWidth / 2), QPointF(width(), height() - kLineWidth / 2));
    // The icon at the reading edge.
    const QRectF icon = ui::Mirror(this)(QRectF(kPadX, (height() - kIcon) / 2.0, kIcon, kIcon));
    const char *name = look_.kind == ContestBannerLook::Kind::Won ? "celebration" : "emoji_events";
    ui::drawIcon(p, icon, QString::fromLatin1(name), ui::argb(palette::kGold));
}

} // namespace tilmo
