/*
 * Builds the desktop player as one column of widgets, paints its glowing frame by hand and runs
 * the playlist dialog. Control goes one way: a click changes the room state or the view state, a
 * change in the room's music or presence makes the refresher call refresh(), and that copies the
 * state into the widgets. No click handler here updates a label or chip itself. Both states are
 * held weakly, so a card that outlives them stays on screen and its clicks do nothing to them.
 */
#include "room/desktop/music_card.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "room/music_actions.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/standard/music_controls.h"
#include "room/standard/music_song_adder.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tilmo {

namespace musiccard {
// The frame: a pink glow, a cyan-to-pink edge and the dark violet body.
constexpr int kGlowMargin = 8;
constexpr qreal kGlowBlur = 14;
constexpr quint32 kGlow = palette::kPinkGlow;
constexpr qreal kEdge = 2;
constexpr qreal kRadius = 20;
constexpr quint32 kBodyTop = palette::kPlayerTop;
constexpr quint32 kBodyBottom = palette::kPlayerEnd;
constexpr int kPad = 12;
constexpr int kGap = 10;
constexpr int kHeaderIcon = 20;
constexpr qreal kWordMarkSize = 15;
constexpr int kCloseButton = 30;
constexpr int kCloseIcon = 20;
constexpr quint32 kDivider = palette::kLine;
constexpr int kTile = 64;
constexpr quint32 kTileFrom = palette::kVioletNeon;
constexpr quint32 kTileTo = palette::kAccent;
constexpr qreal kTitleSize = 15;
constexpr qreal kStatusSize = 11;
constexpr int kPlayDiameter = 50;
constexpr quint32 kPlayGlow = palette::kGoldSoft;
constexpr int kChipGap = 8;
// The playlist dialog.
constexpr int kPlaylistWidth = 340;
constexpr int kPlaylistPad = 16;
constexpr qreal kPlaylistTitleSize = 15;
constexpr int kPlaylistRow = 40;
constexpr qreal kPlaylistFont = 13.5;
// Nine rows of 40 make the list at most 360 high; longer playlists scroll inside that height.
constexpr int kPlaylistMaxRows = 9;

// Plain Latin text, read with fromLatin1. The Arabic texts below are UTF-8 and have to go through
// fromUtf8, or they come out garbled.
constexpr const char *kWordMark = "TILMO Music";
constexpr const char *kMuted = "تم كتم الموسيقى لديك 🔇";
constexpr const char *kBroadcastOn = "بث للغرفة: مفعّل";
constexpr const char *kBroadcastOff = "استماع شخصي فقط";
constexpr const char *kMutedChip = "الموسيقى مكتومة";
constexpr const char *kHearing = "سماع البث";
constexpr const char *kPlaylist = "قائمة التشغيل";
constexpr const char *kAdd = "إضافة أغاني";
constexpr const char *kPlaylistTitle = "قائمة التشغيل — TILMO Music";
} // namespace musiccard

using namespace musiccard;

// Supplies only the card's own wording for the muted case; which line wins is decided in
// musicStatusText.
QString musicCardStatus(const VoiceRoomState &state)
{
    return musicStatusText(state, QString::fromUtf8(kMuted));
}

// A null state is allowed: the widgets are still built and wired, nothing is subscribed and
// refresh() returns at once.
MusicCard::MusicCard(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("musicCard"));
    // Mirrors the rows: what is added first stands at the right, so the note icon leads from the
    // right edge and the close button ends up at the left.
    setLayoutDirection(Qt::RightToLeft);
    // The glow margin and the corners outside the rounded frame are not covered by the body, so
    // what lies behind the card has to show through there.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Keeps the content clear of glow, rim and padding: 8 + 2 + 12 = 22 on each side, which leaves
    // 310 - 44 = 266 for the widgets.
    const int inset = kGlowMargin + int(kEdge) + kPad;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(kGap);

    auto *header = new QHBoxLayout;
    auto *note = new QLabel(this);
    note->setPixmap(ui::iconPixmap(QStringLiteral("music_note"), kHeaderIcon,
                                   ui::argb(palette::kPink), devicePixelRatioF()));
    auto *wordMark = new QLabel(QString::fromLatin1(kWordMark), this);
    wordMark->setFont(theme::orbitron(kWordMarkSize, 800));
    wordMark->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kGoldLight)));
    close_ = new RoomIconButton(QStringLiteral("close"), RoomIconButton::Look::Flat, kCloseButton,
                                kCloseIcon, this);
    close_->setObjectName(QStringLiteral("musicCardClose"));
    close_->setColor(ui::argb(palette::kTextSecondary));
    header->addWidget(note);
    header->addWidget(wordMark);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(kDivider)));
    column->addWidget(divider);

    auto *now = new QHBoxLayout;
    now->setSpacing(kGap);
    now->addWidget(new MusicArtTile(kTile, ui::argb(kTileFrom), ui::argb(kTileTo), this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // This stretch and the one after the status line share the spare height, which centres the two
    // lines beside the art tile.
    texts->addStretch(1);
    title_ = new ElidedLabel(this);
    title_->setLook(theme::cairo(kTitleSize, 800), ui::argb(palette::kTextPrimary));
    status_ = new QLabel(this);
    status_->setFont(theme::cairo(kStatusSize, 600));
    status_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kAccentPale)));
    texts->addWidget(title_);
    texts->addWidget(status_);
    texts->addStretch(1);
    now->addLayout(texts, 1);
    column->addLayout(now);

    transport_ = new MusicTransport({kPlayDiameter, ui::argb(kPlayGlow), true}, this);
    column->addWidget(transport_);

    auto *chips = new MusicWrapRow(kChipGap, this);
    broadcast_ = new MusicChip;
    broadcast_->setObjectName(QStringLiteral("musicBroadcastChip"));
    mute_ = new MusicChip;
    mute_->setObjectName(QStringLiteral("musicMuteChip"));
    chips->addWidget(broadcast_);
    chips->addWidget(mute_);
    column->addWidget(chips);

    volume_ = new MusicVolumeRow(MusicVolumeRow::Percent::Plain, this);
    column->addWidget(volume_);
    // Takes up the height the card gains from its expanding size policy, so the playlist and add
    // buttons stay at the bottom edge.
    column->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(kChipGap);
    playlist_ = new MusicPill(MusicPill::Look::Gold, QStringLiteral("queue_music"),
                              QString::fromUtf8(kPlaylist), this);
    playlist_->setObjectName(QStringLiteral("musicPlaylistButton"));
    add_ =
        new MusicPill(MusicPill::Look::Gold, QStringLiteral("add"), QString::fromUtf8(kAdd), this);
    add_->setObjectName(QStringLiteral("musicAddSongs"));
    // Equal stretch factors split the row evenly: (266 - 8) / 2 = 129 for each button, as long as
    // their contents fit.
    bottom->addWidget(playlist_, 1);
    bottom->addWidget(add_, 1);
    column->addLayout(bottom);

    connect(close_, &QAbstractButton::clicked, this, [this] {
        // Only the card goes; the music plays on.
        if (view_)
            view_->setShowMusicPanel(false);
    });
    // The card follows the room's refresh below.
    bindMusicControls(this, {transport_, volume_, broadcast_, mute_}, state_,
                      [](QCoro::Task<> action) { detach(std::move(action)); }, {});
    // A slot cannot await, so the dialog's coroutine is detached and runs on after the click. It
    // guards the room state with its own weak pointer.
    connect(playlist_, &QAbstractButton::clicked, this,
            [this] { detach(openMusicPlaylist(state_, this)); });
    connect(add_, &QAbstractButton::clicked, this,
            [this] { detach(pickLocalSongs(state_, this)); });

    if (state_) {
        auto *refresher = new ViewRefresh(this, [this] { refresh(); });
        // Presence is followed as well as music because the broadcast chip depends on the user's
        // own role, which can change while the music does not.
        refresher->on(state_->music()).on(state_->presence());
    }
    // Fills the card for the first time; it has to come after every widget above exists, since
    // refresh() uses them unchecked.
    refresh();
}

// Reads the label, not the room, so it gives what the last refresh put there; statusText() does
// the same.
QString MusicCard::titleText() const
{
    return title_->text();
}

QString MusicCard::statusText() const
{
    return status_->text();
}

// Rewrites every changing part from the current state, so it can run at any time and any number of
// times. Without a state it leaves the widgets as they were.
void MusicCard::refresh()
{
    if (!state_)
        return;
    const VoiceRoomState &s = *state_;
    const MusicTopic &music = s.music();
    title_->setText(music.shownTitle());
    status_->setText(musicCardStatus(s));
    transport_->setState(music.shuffle(), music.repeat(), music.playing());
    // Visitors get no broadcast switch at all. A later change of role arrives through presence and
    // brings the chip back or takes it away.
    broadcast_->setVisible(s.presence().myRole() != RoomRole::Visitor);
    if (music.broadcast())
        broadcast_->setLook(QStringLiteral("podcasts"), QString::fromUtf8(kBroadcastOn),
                            ui::argb(palette::kSuccess), true);
    else
        broadcast_->setLook(QStringLiteral("podcasts"), QString::fromUtf8(kBroadcastOff),
                            ui::argb(palette::kTextMuted), false);
    // The last argument is true while the music is muted, so the chip marks the muting as the
    // active condition, not the hearing.
    if (music.mutedForMe())
        mute_->setLook(QStringLiteral("volume_off"), QString::fromUtf8(kMutedChip),
                       ui::argb(palette::kDanger), true);
    else
        mute_->setLook(QStringLiteral("hearing"), QString::fromUtf8(kHearing),
                       ui::argb(palette::kAccent), false);
    volume_->setVolume(music.volume());
}

// Paints from back to front: glow, rim, body. The rim is a full panel, not a stroke, and the body
// is laid over it 2 further in. At a width of 310 the frame runs from x 8 to 302 and the body from
// 10 to 300.
void MusicCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame =
        QRectF(rect()).adjusted(kGlowMargin, kGlowMargin, -kGlowMargin, -kGlowMargin);
    QPainterPath outline;
    outline.addRoundedRect(frame, kRadius, kRadius);
    ui::drawShadow(p, outline, ui::argb(kGlow), kGlowBlur);
    QLinearGradient edge(frame.topLeft(), frame.bottomRight());
    edge.setColorAt(0, ui::argb(palette::kAccent));
    edge.setColorAt(1, ui::argb(palette::kPink));
    // Both ends share the left edge, so the body shades straight down, while the rim's gradient
    // runs diagonally.
    QLinearGradient body(frame.topLeft(), frame.bottomLeft());
    body.setColorAt(0, ui::argb(kBodyTop));
    body.setColorAt(1, ui::argb(kBodyBottom));
    // The translucent body lies over the rim's gradient, which tints it.
    ui::PanelStyle rim;
    rim.fillBrush = edge;
    rim.radius = kRadius;
    ui::paintPanel(p, frame, rim);
    ui::PanelStyle inside;
    inside.fillBrush = body;
    // Reducing the radius by the rim's width keeps both corners on one centre: 8 + 20 and 10 + 18
    // are both 28. The rim therefore stays 2 thick around the bend.
    inside.radius = kRadius - kEdge;
    ui::paintPanel(p, frame.adjusted(kEdge, kEdge, -kEdge, -kEdge), inside);
}

// Completes at once, showing nothing, when there is no context, no overlay for it or no state.
QCoro::Task<> openMusicPlaylist(VoiceRoomState *stateArg, QWidget *context)
{
    // The room can go away while the dialog is open; the weak pointer lets the code after the
    // await notice.
    QPointer<VoiceRoomState> state = stateArg;
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay || !state)
        co_return;
    auto *box = musicDialogFrame(ui::argb(palette::kGoldSoft));
    box->setObjectName(QStringLiteral("musicPlaylist"));
    box->setFixedWidth(kPlaylistWidth);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPlaylistPad, kPlaylistPad, kPlaylistPad, kPlaylistPad);
    column->setSpacing(kGap);
    auto *title = new QLabel(QString::fromUtf8(kPlaylistTitle), box);
    title->setFont(theme::cairo(kPlaylistTitleSize, 800));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(palette::kGold)));
    column->addWidget(title);
    // Built once, as the playlist is now.
    auto *rows = new MusicTrackList(kPlaylistRow, kPlaylistFont);
    rows->setObjectName(QStringLiteral("musicPlaylistRows"));
    // Titles keep the order of allTracks(), so a row's number is also the track index that
    // playMusicAt takes.
    QStringList titles;
    for (const MusicTrack &t : state->music().allTracks())
        titles << t.title();
    rows->setTracks(titles, state->music().trackIndex(), state->music().playing());
    auto *scroll = new QScrollArea(box);
    // The rows were made without a parent; setWidget hands them to the scroll area, which then
    // owns them.
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Three tracks give 3 * 40 = 120, twelve are capped at 9 * 40 = 360, and an empty playlist
    // gives 0, leaving just the title. The explicit qsizetype is needed because size() and the
    // constant differ in type.
    scroll->setFixedHeight(kPlaylistRow *
                           int(std::min<qsizetype>(titles.size(), kPlaylistMaxRows)));
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    column->addWidget(scroll);
    // A choice only closes the dialog, with the index as its result; playing waits until the await
    // below returns.
    QObject::connect(rows, &MusicTrackList::trackChosen, box,
                     [box](int index) { ui::Overlay::closeEntryOf(box, index); });
    ui::OverlayOptions options;
    options.maxWidth = kPlaylistWidth;
    const QVariant chosen = co_await overlay->show(box, options);
    // Validity is tested, not the number, because index 0 is a real choice: an invalid result
    // would also convert to 0. The room is checked again since it may have been left or closed
    // meanwhile.
    if (chosen.isValid() && state && state->mounted() && !state->leaving())
        co_await state->playMusicAt(chosen.toInt());
}

} // namespace tilmo
