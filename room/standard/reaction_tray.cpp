/*
 * Builds a row of flat emoji buttons on a painted rounded bar. The constructor makes one button
 * for each entry of reactionTrayEmojis(), in that order, and a click hands the entry's emoji to
 * the room state as a live reaction. The tray keeps no selection and does not close itself, so
 * clicks are independent of each other.
 */
#include "room/standard/reaction_tray.h"

#include "platform/base/async.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace tilmo {

namespace reactiontray {
constexpr qreal kEmojiSize = 22;
constexpr int kPadX = 10;
constexpr int kPadY = 4;
constexpr int kGap = 2;
constexpr qreal kRadius = 22;
constexpr qreal kBorder = 1;
constexpr quint32 kFill = palette::kPanelFill;
constexpr quint32 kEdge = palette::kGoldFaint;
} // namespace reactiontray

using namespace reactiontray;

namespace {
QString styleRules()
{
    return QStringLiteral("QPushButton#reactionEmoji { background: transparent; border: none; "
                          "padding: 2px 4px; }");
}
// Registers the function itself during static initialisation. The rule finds the buttons by object
// name, so the name set in the constructor must match it.
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

const QStringList &reactionTrayEmojis()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList emojis{
        QStringLiteral("\u2764\uFE0F"),
        QStringLiteral("🔥"),
        QStringLiteral("👑"),
        QStringLiteral("👏"),
        QStringLiteral("🌹"),
        QStringLiteral("✨"),
        QStringLiteral("💎"),
    };
    return emojis;
}

ReactionTray::ReactionTray(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("reactionTray"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    row->setSpacing(kGap);
    QFont font;
    // The emoji font comes first; Cairo is the fallback for what it lacks.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Cairo")});
    theme::setPixelSizeF(font, kEmojiSize);
    for (const QString &emoji : reactionTrayEmojis()) {
        auto *b = new QPushButton(emoji, this);
        b->setObjectName(QStringLiteral("reactionEmoji"));
        b->setFont(font);
        b->setCursor(Qt::PointingHandCursor);
        b->setFlat(true);
        // The lambda holds its own copy of the emoji, and detach() lets the send run on without
        // the click waiting for it.
        connect(b, &QPushButton::clicked, this,
                [this, emoji] { detach(state_->sendLiveReaction(emoji)); });
        buttons_ << b;
        row->addWidget(b);
    }
    // Takes the size of the finished row at once, so it has to come after the last button.
    adjustSize();
}

void ReactionTray::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::argb(kEdge), kBorder));
    p.setBrush(ui::argb(kFill));
    // Half the pen width is taken off each side, so the 1 px border lies wholly inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2),
                      kRadius, kRadius);
}

} // namespace tilmo
