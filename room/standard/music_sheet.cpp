/*
 * Builds, fills and paints the bottom sheet that controls the room's music, and opens it in the
 * overlay found from a context widget. The constructor lays out the widgets and wires them to the
 * room state. Their actions run through act(), and refresh() then copies the state into the
 * widgets, so data flows from the state to the sheet and never from one widget to another. Adding
 * songs takes another path: the sheet closes first, and the work goes on from local copies of its
 * pointers. State and room are held through QPointer because either may go away while the sheet
 * still exists.
 */
#include "room/standard/music_sheet.h"
#include "platform/base/bidi_text.h"

#include "platform/base/async.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/music_actions.h"
#include "room/room_widgets.h"
#include "room/standard/music_controls.h"
#include "room/standard/music_song_adder.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tilmo {

namespace musicsheet {
constexpr int kPadSide = 16;
constexpr int kPadTop = 14;
constexpr int kPadBottom = 22;
constexpr int kGap = 12;
constexpr qreal kRadius = 24;
// Width of the pink line; paintEvent() insets the path by half of it, 0.9, to keep the stroke
// inside the widget.
constexpr qreal kTopEdge = 1.8;
constexpr quint32 kFillTop = palette::kPlayerTop;
constexpr quint32 kFillBottom = palette::kPlayerEnd;
constexpr int kHeaderIcon = 22;
constexpr qreal kWordMarkSize = 17;
constexpr int kCloseButton = 34;
constexpr int kCloseIcon = 22;
constexpr int kTile = 46;
constexpr quint32 kNowFill = palette::kHover;
constexpr int kNowPad = 10;
constexpr qreal kNowRadius = 16;
constexpr qreal kTitleSize = 14.5;
constexpr qreal kStatusSize = 11.5;
constexpr int kPlayDiameter = 52;
constexpr int kWrapGap = 8;
// At 34 px a row this leaves room for four rows (136 px) and a strip of a fifth, before any
// spacing the list adds; a longer playlist scrolls.
constexpr int kListMaxHeight = 150;
constexpr int kRowHeight = 34;
constexpr qreal kRowFont = 13;

constexpr const char *kWordMark = "TILMO Music";
constexpr const char *kMuted = "الموسيقى مكتومة لديك 🔇";
constexpr const char *kBroadcastOn = "بث للغرفة: مفعّل 📡";
constexpr const char *kBroadcastOff = "استماع شخصي فقط";
constexpr const char *kHearing = "سماع البث 🔊";
constexpr const char *kMutedChip = "الموسيقى مكتومة 🔇";
constexpr const char *kAdd = "إضافة أغنية / رابط";
} // namespace musicsheet

using namespace musicsheet;

namespace {
// The four arguments fill %1 to %4 by position, so a new rule must keep their order. The selectors
// match the object names set in the constructor, and renaming a widget there drops its style. The
// last rule clears the scroll area's viewport and content, so the sheet's gradient shows behind
// the playlist.
QString styleRules()
{
    return QStringLiteral("QLabel#musicSheetWordMark { color: %1; }"
                          "QFrame#musicNowPlaying { background: %2; border-radius: %3px; }"
                          "QLabel#musicSheetStatus { color: %4; }"
                          "QScrollArea#musicTrackScroll, QScrollArea#musicTrackScroll > QWidget > "
                          "QWidget { background: transparent; }")
        .arg(ui::css(palette::kGoldLight), ui::css(kNowFill), QString::number(kNowRadius),
             ui::css(palette::kAccentPale));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

// Only the text for muted music belongs to the sheet; the rest of the wording comes from
// musicStatusText().
QString musicSheetStatus(const VoiceRoomState &state)
{
    return musicStatusText(state, QString::fromUtf8(kMuted));
}

MusicSheet::MusicSheet(VoiceRoomState *state, QWidget *roomContext, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , roomContext_(roomContext)
{
    setObjectName(QStringLiteral("musicSheet"));
    // Child widgets inherit this direction, so the header starts at the right with the note and
    // ends at the left with the close button.
    setLayoutDirection(Qt::RightToLeft);
    // paintEvent() leaves the area outside the rounded top corners unpainted; this attribute lets
    // what lies behind show there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadSide, kPadTop, kPadSide, kPadBottom);
    column->setSpacing(kGap);

    auto *header = new QHBoxLayout;
    auto *note = new QLabel(this);
    note->setPixmap(ui::iconPixmap(QStringLiteral("music_note"), kHeaderIcon,
                                   ui::argb(palette::kPink), devicePixelRatioF()));
    auto *wordMark = new QLabel(QString::fromLatin1(kWordMark), this);
    wordMark->setObjectName(QStringLiteral("musicSheetWordMark"));
    wordMark->setFont(theme::orbitron(kWordMarkSize, 800));
    close_ = new RoomIconButton(QStringLiteral("close"), RoomIconButton::Look::Flat, kCloseButton,
                                kCloseIcon, this);
    close_->setObjectName(QStringLiteral("musicSheetClose"));
    close_->setColor(ui::argb(palette::kTextSecondary));
    header->addWidget(note);
    header->addWidget(wordMark);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    auto *now = new QFrame(this);
    now->setObjectName(QStringLiteral("musicNowPlaying"));
    auto *nowRow = new QHBoxLayout(now);
    nowRow->setContentsMargins(kNowPad, kNowPad, kNowPad, kNowPad);
    nowRow->setSpacing(kGap);
    nowRow->addWidget(
        new MusicArtTile(kTile, ui::argb(palette::kAccent), ui::argb(palette::kPink), now));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new ElidedLabel(now);
    title_->setLook(theme::cairo(kTitleSize, 800), ui::argb(palette::kTextPrimary));
    status_ = new QLabel(now);
    status_->setObjectName(QStringLiteral("musicSheetStatus"));
    status_->setFont(theme::cairo(kStatusSize, 600));
    texts->addWidget(title_);
    texts->addWidget(status_);
    nowRow->addLayout(texts, 1);
    column->addWidget(now);

    transport_ = new MusicTransport({kPlayDiameter, ui::argb(palette::kPink), false}, this);
    column->addWidget(transport_);

    volume_ = new MusicVolumeRow(MusicVolumeRow::Percent::Gold, this);
    column->addWidget(volume_);

    auto *switches = new MusicWrapRow(kWrapGap, this);
    broadcast_ = new MusicChip;
    broadcast_->setObjectName(QStringLiteral("musicBroadcastChip"));
    mute_ = new MusicChip;
    mute_->setObjectName(QStringLiteral("musicMuteChip"));
    add_ =
        new MusicPill(MusicPill::Look::Filled, QStringLiteral("add_link"), QString::fromUtf8(kAdd));
    add_->setObjectName(QStringLiteral("musicAddSongs"));
    switches->addWidget(broadcast_);
    switches->addWidget(mute_);
    switches->addWidget(add_);
    column->addWidget(switches);

    tracks_ = new MusicTrackList(kRowHeight, kRowFont);
    tracks_->setObjectName(QStringLiteral("musicTrackList"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("musicTrackScroll"));
    // The scroll area takes ownership of the list, which is why the list is made without a parent.
    scroll->setWidget(tracks_);
    // Lets the list follow the width of the scroll area; with the horizontal bar off, anything
    // wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kListMaxHeight);
    column->addWidget(scroll);

    connect(close_, &QAbstractButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
    // The sheet is not on the room's refresh: it redraws after each action.
    bindMusicControls(
        this, {transport_, volume_, broadcast_, mute_}, state_,
        [this](QCoro::Task<> action) { act(std::move(action)); }, [this] { refresh(); });
    // The click handler cannot wait, so the coroutine is detached and goes on by itself.
    connect(add_, &QAbstractButton::clicked, this, [this] { detach(addSongs()); });
    connect(tracks_, &MusicTrackList::trackChosen, this, [this](int index) {
        if (state_)
            act(state_->playMusicAt(index));
    });
    // The title, status, chips and playlist have no content until this first fill.
    refresh();
}

// Redraws only once the action has finished, so the widgets show its result and not the state
// before it.
void MusicSheet::act(QCoro::Task<> action)
{
    // The user can close the sheet while the action is still running; the pointer then turns null
    // and the redraw is skipped.
    QPointer<MusicSheet> self = this;
    // Task and pointer are passed as parameters, not captured. A coroutine keeps its parameters in
    // its own frame, while captures live in the lambda object, a temporary that is gone after this
    // statement.
    detach([](QCoro::Task<> action, QPointer<MusicSheet> self) -> QCoro::Task<> {
        co_await ignoreFailure(std::move(action), "the action reports its own failures");
        if (self)
            self->refresh();
    }(std::move(action), self));
}

QCoro::Task<> MusicSheet::addSongs()
{
    // Closing the sheet may delete it while this coroutine is still running. Both pointers are
    // therefore copied into locals first, and nothing after the close may touch a member.
    QPointer<VoiceRoomState> s = state_;
    QPointer<QWidget> context = roomContext_;
    // The song adder opens over the room once the sheet has gone.
    ui::Overlay::closeEntryOf(this);
    if (s)
        co_await pickLocalSongs(s, context);
}

// Reads the label and not the room, so it gives what the last refresh() showed; statusText() does
// the same.
QString MusicSheet::titleText() const
{
    return title_->text();
}

QString MusicSheet::statusText() const
{
    return status_->text();
}

// Copies the whole state into the widgets each time, with no record of what changed. If the state
// is gone, the last content stays as it was.
void MusicSheet::refresh()
{
    if (!state_)
        return;
    const VoiceRoomState &s = *state_;
    const MusicTopic &music = s.music();
    title_->setText(music.shownTitle());
    status_->setText(musicSheetStatus(s));
    transport_->setState(music.shuffle(), music.repeat(), music.playing());
    volume_->setVolume(music.volume());
    // Visitors do not get the broadcast switch. Its look is set even while hidden, so it is right
    // if the role has changed by a later refresh.
    broadcast_->setVisible(s.presence().myRole() != RoomRole::Visitor);
    broadcast_->setLook(QStringLiteral("podcasts"),
                        QString::fromUtf8(music.broadcast() ? kBroadcastOn : kBroadcastOff),
                        ui::argb(music.broadcast() ? palette::kSuccess : palette::kTextMuted),
                        music.broadcast());
    // Selected while the music is heard.
    if (music.mutedForMe())
        mute_->setLook(QStringLiteral("volume_off"), QString::fromUtf8(kMutedChip),
                       ui::argb(palette::kDanger), false);
    else
        mute_->setLook(QStringLiteral("hearing"), QString::fromUtf8(kHearing),
                       ui::argb(palette::kAccent), true);
    // Titles keep the order of allTracks(): a chosen row comes back as an index into this list and
    // goes straight to playMusicAt(). Filtering or sorting here would play the wrong song.
    QStringList titles;
    for (const MusicTrack &t : music.allTracks())
        titles << t.title();
    tracks_->setTracks(titles, music.trackIndex(), music.playing());
}

// Paints the gradient body first and the pink line over it. Only the top corners are round; the
// bottom ones stay square.
void MusicSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath body;
    body.moveTo(box.left(), box.bottom());
    body.lineTo(box.left(), box.top() + kRadius);
    // The corner itself is the control point. With radius 24 at the origin, the curve leaves (0,
    // 24), passes (6, 6) and ends at (24, 0), slightly fuller than a circle's arc.
    body.quadTo(box.topLeft(), QPointF(box.left() + kRadius, box.top()));
    body.lineTo(box.right() - kRadius, box.top());
    body.quadTo(box.topRight(), QPointF(box.right(), box.top() + kRadius));
    body.lineTo(box.bottomRight());
    body.closeSubpath();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, ui::argb(kFillTop));
    fill.setColorAt(1, ui::argb(kFillBottom));
    p.fillPath(body, fill);
    // The pink edge along the top and its rounded corners.
    QPainterPath edge;
    // A pen draws half its width on either side of the path. Moved in by 0.9, the 1.8 line covers
    // 0 to 1.8; on the border itself, its outer half would be cut off.
    const qreal in = kTopEdge / 2;
    // This path is left open, so no line runs down the sides or along the bottom.
    edge.moveTo(box.left() + in, box.top() + kRadius + in);
    edge.quadTo(QPointF(box.left() + in, box.top() + in),
                QPointF(box.left() + kRadius + in, box.top() + in));
    edge.lineTo(box.right() - kRadius - in, box.top() + in);
    edge.quadTo(QPointF(box.right() - in, box.top() + in),
                QPointF(box.right() - in, box.top() + kRadius + in));
    p.setPen(QPen(ui::argb(palette::kPink), kTopEdge));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

// Returns at once, showing nothing, when the context, its overlay or the state is missing. The
// same context later serves the sheet as the place to open the song adder.
QCoro::Task<> openMusicSheet(VoiceRoomState *state, QWidget *context)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay || !state)
        co_return;
    ui::OverlayOptions options;
    options.placement = ui::OverlayOptions::Placement::Bottom;
    co_await overlay->show(new MusicSheet(state, context), options);
}

} // namespace tilmo
