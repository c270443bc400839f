/*
 * Builds the desktop screen of a room: the users at the left, and beside them a column of top bar,
 * stage, tabs, music and chat, reaction tray, reply bar and dock. TilmoVeloraDesktopRoom paints
 * the background and owns the arrangement, while DesktopChatPanel stacks the banners over the page
 * of the active tab. Both refresh from the room and view state and paint through paintBackdrop,
 * which keeps a finished picture under a key of look, size and pixel ratio. A room picture that
 * settles clears that key, so the next paint draws the backdrop anew.
 */
#include "room/desktop/desktop_room.h"

#include "platform/base/assets.h"
#include "platform/io/network_image.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/picture_label.h"
#include "platform/ui/pixmap_cache.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/desktop_message_list.h"
#include "room/chat/reply_composer_bar.h"
#include "room/desktop/desktop_bars.h"
#include "room/desktop/desktop_private_panel.h"
#include "room/desktop/desktop_room_rules.h"
#include "room/desktop/desktop_stage.h"
#include "room/desktop/desktop_users_sidebar.h"
#include "room/desktop/music_card.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/standard/contest_banner.h"
#include "room/standard/request_panel.h"
#include "room/standard/room_moments.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace tilmo {

namespace deskframe {
// Opaque, because the screen and the banner strips both start from it: the see-through colours
// laid over it then never show what lies behind the widget.
constexpr quint32 kScreen = 0xFF090518;
constexpr quint32 kGlowEnd = 0xFF070414;
constexpr const char *kStarry = "assets/identity/velora_starry_bg.jpg";
constexpr const char *kLounge = "assets/lounge.jpg";
constexpr qreal kStarryOpacity = 0.82;
constexpr qreal kRoomPictureOpacity = 0.85;
constexpr qreal kPanelRadius = 18;
constexpr quint32 kPanelBorder = 0x88B84DFF;
// Keep this within kStripInset: the stroke covers the outer 1.5 of the edge and the children start
// at 2, so along the straight sides the border does not run over them.
constexpr qreal kPanelBorderWidth = 1.5;
constexpr quint32 kPanelGlow = 0x44B84DFF;
constexpr int kStripInset = 2; // the chat panel's children sit inside its border
constexpr qreal kPanelGlowBlur = 14;
// The rim's band covers the border and the mask's stepped edge beside it.
constexpr int kRimBand = 4;
constexpr quint32 kErrorStrip = 0xBB7F1D1D;
constexpr quint32 kNoticeStrip = 0xBB1E3A5F;
constexpr quint32 kPauseStrip = 0xCC78350F;
constexpr quint32 kCardBorder = 0xAAEFB810;
constexpr quint32 kCardFill = 0xCC1E0E3D;
constexpr quint32 kLogBorder = 0x55B84DFF;
constexpr quint32 kLogFill = 0xB3160C30;
constexpr const char *kPaused = "تم إيقاف تدفق النص مؤقتاً على شاشتك فقط";
constexpr const char *kResume = "استئناف ▶";
constexpr const char *kNoAnnouncements = "لا توجد إعلانات مثبتة في الغرفة حالياً";
constexpr const char *kNoLog = "سجل الغرفة فارغ حالياً";
} // namespace deskframe

using namespace deskframe;
namespace dr = desktoproom;

namespace {
// The theme's name as text, with velora_purple standing in when the room has none. The look, both
// paint methods and backgroundKind use it, so they agree on the default.
QString themeKey(const VoiceRoomState &s)
{
    const QJsonValue theme = s.room().theme();
    return theme.isNull() || theme.isUndefined() ? QStringLiteral("velora_purple")
                                                 : jsonText(theme);
}

bool roomPicture(const VoiceRoomState &s)
{
    return s.room().backgroundUrl().startsWith(QLatin1String("https://"));
}

// A banner strip across the panel: its see-through colour lies on the panel's dark ground, so
// a light room picture under it never washes its text out.
class BannerStrip : public ui::PictureLabel
{
public:
    BannerStrip(quint32 fill, QWidget *parent)
        : ui::PictureLabel(parent)
        , fill_(fill)
    {
    }

protected:
    // Two fills, and their order matters: the opaque ground hides the room picture, then the
    // strip's colour tints it. At an alpha of 0xBB the error strip gives about 73% of the result
    // and the ground the rest.
    void paintGround(QPainter &p) override
    {
        p.fillRect(rect(), ui::argb(kScreen));
        p.fillRect(rect(), ui::argb(fill_));
    }

private:
    quint32 fill_;
};

QLabel *strip(const char *name, quint32 text, quint32 fill, QWidget *parent)
{
    auto *label = new BannerStrip(fill, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Banners carry server texts: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::cairo(13, 800));
    label->setContentsMargins(10, 6, 10, 6);
    label->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(theme::css(text)));
    // Hidden from the start and without text; DesktopChatPanel::refresh shows a strip when its
    // text is not empty.
    label->hide();
    return label;
}

// What a background picture depends on besides the size: the theme, the room's picture and
// whether that picture has arrived.
QString backdropLook(const VoiceRoomState &s)
{
    const QString url = s.room().backgroundUrl();
    // The pixmap's cache key is 0 for a null pixmap and another number once the picture is there,
    // so its arrival alone changes the look.
    const qint64 picture = roomPicture(s) ? NetworkImages::instance().image(url).cacheKey() : 0;
    return QStringLiteral("%1|%2|%3").arg(themeKey(s), url).arg(picture);
}

// Paints the dirty part of `widget` from `cache`, redrawn first by `draw` (on a transparent
// picture of the widget's size) when the look or the size changed: the effects over it repaint
// parts of the screen on every frame. A backdrop that turns out opaque everywhere is kept
// without its alpha channel, so a repaint is a plain copy, and the widget tells the toolkit
// it covers what lies under it, which is then not painted for nothing.
void paintBackdrop(QWidget &widget, QPaintEvent *event, QPixmap &cache, QString &cacheKey,
                   const QString &look, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    // The ratio is part of the key too: moving the window to a screen with another ratio needs a
    // new picture although the widget's size stays the same.
    const qreal dpr = widget.devicePixelRatioF();
    const QString key =
        QStringLiteral("%1|%2x%3|%4").arg(look).arg(widget.width()).arg(widget.height()).arg(dpr);
    if (key != cacheKey) {
        cacheKey = key;
        // Made in device pixels: a widget of 800 by 600 at a ratio of 1.5 gets a canvas of 1200 by
        // 900, and the ratio set on it lets draw keep using widget coordinates.
        QImage canvas(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels. Clearing it also means that whatever draw leaves
        // out stays transparent, and the test for an opaque picture sees it.
        canvas.fill(Qt::transparent);
        {
            // The painter lives in a block of its own, because it has to finish before the canvas
            // is examined, converted and moved from.
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            draw(p, QRectF(widget.rect()));
        }
        const bool opaque = ui::everyPixelOpaque(canvas);
        if (opaque)
            canvas = std::move(canvas).convertToFormat(QImage::Format_RGB32);
        cache = QPixmap::fromImage(std::move(canvas));
        // Touched only when the answer flips. Once the widget is marked opaque the toolkit stops
        // painting what is under it, so the mark has to go as soon as a look lets something
        // through.
        if (opaque != widget.testAttribute(Qt::WA_OpaquePaintEvent)) {
            widget.setAttribute(Qt::WA_OpaquePaintEvent, opaque);
            // What lies under a backdrop that no longer covers it was left out of this frame.
            if (!opaque && widget.parentWidget())
                widget.parentWidget()->update(widget.geometry());
        }
    }
    QPainter p(&widget);
    const QRect d = event->rect();
    // The target is in widget coordinates and the source in device pixels: at a ratio of 2 the
    // dirty part (10, 20, 100 by 50) is read from (20, 40, 200 by 100).
    p.drawPixmap(d, cache, QRectF(QPointF(d.topLeft()) * dpr, QSizeF(d.size()) * dpr));
}

// The panel's mask, the rim's band and the glow on the screen all take their outline from here, so
// the rounded corners match.
QPainterPath panelShape(const QRectF &r)
{
    QPainterPath shape;
    shape.addRoundedRect(r, kPanelRadius, kPanelRadius);
    return shape;
}

// The chat panel's border, over its content: masked to the band along the edge, so the
// content's own repaints never reach it.
class PanelRim : public QWidget
{
public:
    explicit PanelRim(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("chatPanelRim"));
        // The rim lies on top of the panel's content; without this it would take the clicks along
        // the edge.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Called by the panel at construction and after each resize. The geometry has to be set first,
    // since the band is cut from the rim's own rect.
    void fit(const QRect &r)
    {
        setGeometry(r);
        const QRectF outer = QRectF(rect());
        // The outer shape minus the same shape drawn in by 4 on each side: for 400 by 300 a hole
        // of 392 by 292 is left open, and the content below repaints there without involving the
        // rim.
        const QRegion band =
            QRegion(panelShape(outer).toFillPolygon().toPolygon()) -
            QRegion(panelShape(outer.adjusted(kRimBand, kRimBand, -kRimBand, -kRimBand))
                        .toFillPolygon()
                        .toPolygon());
        setMask(band);
        // Keeps the rim above its siblings, also above children the panel got after it.
        raise();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Stroked once per size: the reactions flying over the panel's edge repaint bits of it.
        const qreal dpr = ui::devicePixelRatio(this);
        // Size and ratio are enough to tell whether the stroke is still good, since its colour and
        // width are constants.
        if (picture_.size() != size() * dpr || picture_.devicePixelRatio() != dpr) {
            picture_ = QPixmap(size() * dpr);
            picture_.setDevicePixelRatio(dpr);
            picture_.fill(Qt::transparent);
            QPainter p(&picture_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ui::argb(kPanelBorder), kPanelBorderWidth));
            p.setBrush(Qt::NoBrush);
            const qreal half = kPanelBorderWidth / 2;
            // A pen is centred on its line, so the line is moved in by 0.75 and the radius shrinks
            // to 17.25: the stroke's outer edge then follows the 18 radius of the panel.
            p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                              kPanelRadius - half, kPanelRadius - half);
        }
        QPainter p(this);
        // The dirty region of a ring can be a few thin pieces whose bounding box is the whole
        // panel, so the pieces are copied one by one.
        for (const QRect &d : event->region())
            p.drawPixmap(d, picture_, QRectF(QPointF(d.topLeft()) * dpr, QSizeF(d.size()) * dpr));
    }

private:
    QPixmap picture_;
};

QScrollArea *clearScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    ui::makeClearScroll(scroll);
    ui::setClearContent(scroll, content);
    return scroll;
}
} // namespace

// ---- chat panel ----------------------------------------------------------------------------

DesktopChatPanel::DesktopChatPanel(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopChatPanel"));
    setLayoutDirection(Qt::RightToLeft);
    // The signal comes for any picture that settles, so the address is compared first. Clearing
    // the key forces a redraw even if the rest of the look is unchanged.
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this](const QString &url) {
        if (url == state_->room().backgroundUrl()) {
            cacheKey_.clear();
            update();
        }
    });
    auto *column = new QVBoxLayout(this);
    // Inside the frame's border.
    column->setContentsMargins(kStripInset, kStripInset, kStripInset, kStripInset);
    column->setSpacing(0);
    error_ = strip("errorBanner", palette::kAmber, kErrorStrip, this);
    notice_ = strip("noticeBanner", palette::kAccentPale, kNoticeStrip, this);
    requests_ = new RequestPanel(state_, view_, this);
    requests_->hide();
    // Empty here: the frame hands it to RoomMoments through entranceSlot(). Its place in the
    // column keeps an entrance between the requests and the contest.
    entranceSlot_ = new QWidget(this);
    entranceSlot_->setObjectName(QStringLiteral("entranceSlot"));
    contest_ = new ContestBanner(state_, this);

    pause_ = new QWidget(this);
    pause_->setObjectName(QStringLiteral("pauseBanner"));
    pause_->setAttribute(Qt::WA_StyledBackground);
    pause_->setStyleSheet(
        QStringLiteral("#pauseBanner { background:%1; }").arg(theme::css(kPauseStrip)));
    auto *pauseRow = new QHBoxLayout(pause_);
    pauseRow->setContentsMargins(12, 4, 12, 4);
    auto *pauseIcon = new QLabel(pause_);
    pauseIcon->setPixmap(ui::iconPixmap(QStringLiteral("pause_circle"), 18,
                                        ui::argb(palette::kAmber), devicePixelRatioF()));
    auto *pauseText = new QLabel(QString::fromUtf8(kPaused), pause_);
    pauseText->setFont(theme::cairo(12.5, 700));
    pauseText->setStyleSheet(QStringLiteral("color:white;"));
    auto *resume = new QPushButton(QString::fromUtf8(kResume), pause_);
    resume->setObjectName(QStringLiteral("resumeLink"));
    resume->setFlat(true);
    resume->setCursor(Qt::PointingHandCursor);
    resume->setFont(theme::cairo(12.5, 800));
    resume->setStyleSheet(
        QStringLiteral("QPushButton { color:%1; border:none; background:transparent; }")
            .arg(theme::css(palette::kAmber)));
    // The action is a toggle, but refresh shows this banner only while the chat is paused, so a
    // click here resumes.
    connect(resume, &QPushButton::clicked, this, [this] { roomentry::toggleChatPaused(*state_); });
    pauseRow->addWidget(pauseIcon);
    pauseRow->addWidget(pauseText, 1);
    pauseRow->addWidget(resume);
    pause_->hide();

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("desktopTabBody"));
    messages_ = new DesktopMessageList(state_, view_, body_);
    private_ = new DesktopPrivatePanel(state_, view_, body_);
    announcements_ = new QWidget;
    announcements_->setObjectName(QStringLiteral("announcementCards"));
    // fillCards casts the host's layout to QVBoxLayout, and showCards takes an empty layout as a
    // page that was not filled yet. Both hosts therefore need this layout from the start.
    new QVBoxLayout(announcements_);
    log_ = new QWidget;
    log_->setObjectName(QStringLiteral("logCards"));
    new QVBoxLayout(log_);
    announcementsScroll_ = clearScroll(announcements_, body_);
    logScroll_ = clearScroll(log_, body_);
    body_->addWidget(messages_);
    body_->addWidget(private_);
    body_->addWidget(announcementsScroll_);
    body_->addWidget(logScroll_);

    // One above the other, so no banner covers the contest's controls, an entrance or a
    // message.
    for (QWidget *w : {static_cast<QWidget *>(error_), static_cast<QWidget *>(notice_),
                       static_cast<QWidget *>(requests_), entranceSlot_,
                       static_cast<QWidget *>(contest_), pause_})
        column->addWidget(w);
    column->addWidget(body_, 1);

    // Created after the other children and raised by fit, so the border is drawn over the banners
    // and pages.
    rim_ = new PanelRim(this);
    static_cast<PanelRim *>(rim_)->fit(rect());

    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->banners())
        .on(state_->seats())
        .on(state_->chat())
        .on(*view_);
    refresh();
}

// Replaces all cards of a host. The flag picks between the two styles, gold cards for
// announcements and purple ones for the log; an empty list gives one centred text in place of
// cards.
void DesktopChatPanel::fillCards(QWidget *host, const QStringList &bodies, bool announcements)
{
    auto *layout = static_cast<QVBoxLayout *>(host->layout());
    // Each item is taken out before it is deleted, and its widget goes first while the item still
    // knows it. The stretch at the end has no widget, and deleting null is allowed.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(announcements ? 8 : 6);
    if (bodies.isEmpty()) {
        auto *empty =
            new QLabel(QString::fromUtf8(announcements ? kNoAnnouncements : kNoLog), host);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setFont(theme::cairo(16, 600));
        empty->setStyleSheet(QStringLiteral("color:%1;").arg(theme::css(palette::kTextSecondary)));
        layout->addWidget(empty, 1);
        // Leaves before the closing stretch is added: the text has the only stretch and is centred
        // in the whole page.
        return;
    }
    for (const QString &body : bodies) {
        auto *card = new QWidget(host);
        card->setObjectName(QStringLiteral("card"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(
            QStringLiteral("#card { background:%1; border:1px solid %2; border-radius:%3px; }")
                .arg(theme::css(announcements ? kCardFill : kLogFill),
                     theme::css(announcements ? kCardBorder : kLogBorder))
                .arg(announcements ? 14 : 12));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, announcements ? 12 : 8, 12, announcements ? 12 : 8);
        row->setSpacing(announcements ? 10 : 8);
        auto *icon = new QLabel(card);
        icon->setPixmap(ui::iconPixmap(
            announcements ? QStringLiteral("campaign") : QStringLiteral("history"), 18,
            ui::argb(announcements ? palette::kGold : palette::kAccent), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignTop);
        auto *text = new QLabel(body, card);
        text->setObjectName(QStringLiteral("cardText"));
        // The body comes from the room, so it is shown letter for letter and not as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(theme::cairo(announcements ? 16 : 14, 500));
        text->setStyleSheet(QStringLiteral("color:white; background:transparent; border:none;"));
        row->addWidget(icon);
        row->addWidget(text, 1);
        layout->addWidget(card);
    }
    // Takes up the room below the last card, so a few cards stay at the top at their own height.
    layout->addStretch(1);
}

// Each page passes its own memory in shown, and the two must not be mixed. The check for an empty
// layout covers the first visit with no texts, when both lists are equal and the empty text still
// has to be built.
void DesktopChatPanel::showCards(QScrollArea *page, QWidget *host, QStringList &shown,
                                 const QStringList &bodies, bool announcements)
{
    // Rebuilt only when the texts changed: the cards are widgets.
    if (bodies != shown || host->layout()->count() == 0) {
        shown = bodies;
        fillCards(host, bodies, announcements);
    }
    body_->setCurrentWidget(page);
}

// Runs on each reported change, so it only sets texts, visibility and the page. Cards are built
// for the open tab alone; texts that changed behind another tab are picked up when the view
// reports the switch.
void DesktopChatPanel::refresh()
{
    const VoiceRoomState &s = *state_;
    const QString error = s.banners().errorText();
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
    const QString notice = s.banners().micNotice();
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    // Needs the right to manage requests as well as the view's wish to see them, so losing the
    // right closes the panel while the wish stays set.
    const bool panel = s.seats().canManageRequests() && view_->showRequestPanel();
    requests_->setVisible(panel);
    if (panel)
        requests_->refresh();
    pause_->setVisible(s.chat().paused());
    switch (view_->activeTab()) {
    case ChatTab::Private:
        body_->setCurrentWidget(private_);
        break;
    case ChatTab::Announcements: {
        QStringList bodies;
        for (const RoomAnnouncement &a : s.chat().announcements())
            bodies << a.body();
        showCards(announcementsScroll_, announcements_, shownAnnouncements_, bodies, true);
        break;
    }
    case ChatTab::Log: {
        QStringList bodies;
        for (const RoomNotice &n : s.chat().notices())
            bodies << n.body();
        showCards(logScroll_, log_, shownLog_, bodies, false);
        break;
    }
    case ChatTab::Public:
        body_->setCurrentWidget(messages_);
        break;
    }
    // The look is the first part of the key, ahead of the size and ratio. Those need no test here,
    // as paintBackdrop compares the full key at each paint.
    if (!cacheKey_.startsWith(backdropLook(s) + QLatin1Char('|')))
        update();
}

// Names the background by the same order of choice as paintEvent: picture, then theme. It goes by
// the address alone and answers "image" even while the picture is still on its way and the theme's
// deep colour stands in.
QString DesktopChatPanel::backgroundKind() const
{
    if (roomPicture(*state_))
        return QStringLiteral("image");
    const QString theme = themeKey(*state_);
    return theme == QLatin1String("velora_purple") ? QStringLiteral("lounge") : theme;
}

void DesktopChatPanel::resizeEvent(QResizeEvent *event)
{
    // The mask clips the square corners of the children too, which a rounded painting of the panel
    // alone could not do.
    QWidget::resizeEvent(event);
    // The children end at the rounded edge; the rim draws the border over them.
    setMask(QRegion(panelShape(QRectF(rect())).toFillPolygon().toPolygon()));
    if (rim_)
        static_cast<PanelRim *>(rim_)->fit(rect());
}

void DesktopChatPanel::paintEvent(QPaintEvent *event)
{
    const VoiceRoomState &s = *state_;
    // The drawing runs, if at all, before paintBackdrop returns, so the lambda may hold references
    // to locals.
    paintBackdrop(*this, event, cache_, cacheKey_, backdropLook(s), [&](QPainter &p, QRectF r) {
        const QString theme = themeKey(s);
        const RoomThemeSpec spec = roomThemeSpec(QJsonValue(theme));
        auto vertical = [&](quint32 top, quint32 bottom) {
            QLinearGradient g(0, 0, 0, r.height());
            g.setColorAt(0, ui::argb(top));
            g.setColorAt(1, ui::argb(bottom));
            p.fillRect(r, g);
        };
        // The room's own picture goes before its theme. Until the pixmap is there the theme's deep
        // colour fills the panel.
        if (roomPicture(s)) {
            const QPixmap picture = NetworkImages::instance().image(s.room().backgroundUrl());
            if (!picture.isNull())
                ui::drawCover(p, r, picture);
            else
                p.fillRect(r, spec.deep);
        } else if (theme == QLatin1String("velora_white")) {
            vertical(0xFFFFFFFF, 0xFFF1F5F9);
        } else if (theme == QLatin1String("soft_cream")) {
            vertical(0xFFFFFDF7, 0xFFFEF3C7);
        } else if (theme == QLatin1String("soft_gray")) {
            vertical(0xFFF3F4F6, 0xFFD1D5DB);
        } else if (theme == QLatin1String("midnight_black")) {
            vertical(0xFF09090B, 0xFF000000);
        } else {
            // The remaining themes, unknown names included, get a diagonal gradient of their
            // middle and deep colours; only velora_purple has a picture under it.
            const bool lounge = theme == QLatin1String("velora_purple");
            if (lounge) {
                // Decoded at the size it covers; the cached backdrop is the only copy kept.
                const QString key = QString::fromLatin1(kLounge);
                const QPixmap pm =
                    assetPixmapCovering(key, (r.size() * ui::devicePixelRatio(p)).toSize());
                // The pixmap shares its pixels by reference count, so pm can still be drawn after
                // the asset is forgotten.
                forgetAsset(key);
                if (!pm.isNull())
                    ui::drawCover(p, r, pm, 0);
                else
                    p.fillRect(r, spec.deep);
            }
            QColor from = spec.mid;
            QColor to = spec.deep;
            // Over the lounge picture the gradient is 65% to 86% opaque so that the picture shows.
            // Without one it is 96% to 98%, so a little of the screen's backdrop comes through and
            // the panel does not count as opaque.
            from.setAlpha(lounge ? 165 : 245);
            to.setAlpha(lounge ? 220 : 250);
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, from);
            g.setColorAt(1, to);
            p.fillRect(r, g);
        }
    });
}

// ---- the frame -----------------------------------------------------------------------------

TilmoVeloraDesktopRoom::TilmoVeloraDesktopRoom(VoiceRoomState *state, RoomViewState *view,
                                               QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("desktopRoom"));
    // Set ahead of the first paint; from then on paintBackdrop adjusts it to what was really
    // drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this](const QString &url) {
        if (url == state_->room().backgroundUrl()) {
            cacheKey_.clear();
            update();
        }
    });
    // Regions left to right whatever the text direction; their texts run right to left.
    setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(dr::kInset, dr::kInset, dr::kInset, dr::kInset);
    row->setSpacing(dr::kSidebarGap);
    sidebar_ = new DesktopUsersSidebar(*state_, *view_, this);
    row->addWidget(sidebar_);
    main_ = new QWidget(this);
    main_->setObjectName(QStringLiteral("desktopMainColumn"));
    row->addWidget(main_, 1);

    auto *column = new QVBoxLayout(main_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    top_ = new DesktopTopBar(state_, view_, main_);
    column->addWidget(top_);
    column->addSpacing(dr::kTopBarGap);
    stage_ = new DesktopSeatStage(state_, main_);
    column->addWidget(stage_);
    column->addSpacing(dr::kStageGap);
    tabs_ = new DesktopTabBar(state_, view_, main_);
    column->addWidget(tabs_);
    column->addSpacing(dr::kTabBarGap);
    chatArea_ = new QWidget(main_);
    chatArea_->setObjectName(QStringLiteral("desktopChatArea"));
    chatArea_->setLayoutDirection(Qt::LeftToRight);
    auto *chatRow = new QHBoxLayout(chatArea_);
    chatRow->setContentsMargins(0, 0, 0, 0);
    chatRow->setSpacing(dr::kMusicGap);
    music_ = new MusicCard(state_, view_, chatArea_);
    music_->setFixedWidth(MusicCard::kWidth);
    chatRow->addWidget(music_);
    chat_ = new DesktopChatPanel(state_, view_, chatArea_);
    chatRow->addWidget(chat_, 1);
    chat_->installEventFilter(this);
    // A move of the whole area, for instance when the stage above grows, leaves the panel at the
    // same place inside it and sends the panel no event. The area is watched for that case.
    chatArea_->installEventFilter(this);
    column->addWidget(chatArea_, 1);
    column->addSpacing(dr::kDockGap);
    // The reaction tray in a row of its own, with no gap below it; then the reply bar right
    // above the dock.
    traySlot_ = new QWidget(main_);
    traySlot_->setObjectName(QStringLiteral("reactionTrayRow"));
    column->addWidget(traySlot_);
    reply_ = new ReplyComposerBar(state_, view_, ReplyComposerBar::Shown::WithTarget,
                                  dr::kReplyBarGap, main_);
    column->addWidget(reply_);
    dock_ = new DesktopDock(state_, view_, main_);
    column->addWidget(dock_);

    // The reactions fly over the whole screen.
    moments_ = new RoomMoments(state_, view_, chat_, chat_->entranceSlot(), false, this);
    // Gives the tray its row in the main column, between the chat and the reply bar.
    moments_->setTraySlot(traySlot_);

    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->seats())
        .on(state_->presence())
        .on(state_->voice())
        .on(*view_);
    refresh();
}

TilmoVeloraDesktopRoom::~TilmoVeloraDesktopRoom() = default;

// Hiding the users or the music card lets the layouts widen the chat, and the resize that follows
// reaches eventFilter, which brings the glow along.
void TilmoVeloraDesktopRoom::refresh()
{
    sidebar_->setVisible(view_->showPeoplePanel());
    music_->setVisible(view_->showMusicPanel());
    stage_->refresh();
    if (!cacheKey_.startsWith(backdropLook(*state_) + QLatin1Char('|')))
        update();
}

bool TilmoVeloraDesktopRoom::usesRoomPicture() const
{
    return roomPicture(*state_);
}

// The list that the three scroll methods below act on. With the announcements or the log open it
// is the public one, although that page is not on show.
DesktopMessageList *TilmoVeloraDesktopRoom::shownMessageList() const
{
    // The private tab's conversation is a message list of its own.
    if (view_->activeTab() == ChatTab::Private)
        return chat_->privatePanel()->messages();
    return chat_->messages();
}

std::optional<double> TilmoVeloraDesktopRoom::chatDistanceFromEnd() const
{
    return shownMessageList()->distanceFromEnd();
}

void TilmoVeloraDesktopRoom::scrollChatToEnd()
{
    shownMessageList()->scrollToEnd();
}

// Belongs to the list of the active tab, so a caller has to ask again after a switch between the
// private tab and another.
QScrollBar *TilmoVeloraDesktopRoom::chatScrollBar() const
{
    return shownMessageList()->list()->verticalScrollBar();
}

// Only watches: the event goes on to its receiver. The update leads to a new drawing when
// paintEvent finds another rectangle for the panel, and to a copy of the kept picture otherwise.
bool TilmoVeloraDesktopRoom::eventFilter(QObject *watched, QEvent *event)
{
    // The chat panel's glow lies on the background: it follows the panel.
    if ((watched == chat_ || watched == chatArea_) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QWidget::eventFilter(watched, event);
}

void TilmoVeloraDesktopRoom::paintEvent(QPaintEvent *event)
{
    const VoiceRoomState &s = *state_;
    // In the frame's own coordinates, and empty while the chat is hidden, which leaves the glow
    // out below.
    const QRect panel =
        chat_->isVisible() ? QRect(chat_->mapTo(this, QPoint(0, 0)), chat_->size()) : QRect();
    // The panel's rectangle is part of this look because its glow is drawn into the backdrop; a
    // panel that moves makes the kept picture stale.
    const QString look = QStringLiteral("%1|%2,%3,%4x%5")
                             .arg(backdropLook(s))
                             .arg(panel.x())
                             .arg(panel.y())
                             .arg(panel.width())
                             .arg(panel.height());
    paintBackdrop(*this, event, cache_, cacheKey_, look, [&](QPainter &p, QRectF r) {
        // A smoothed fill can leave part-covered pixels at the edge under a fractional ratio, and
        // a single one of them would stop the backdrop from counting as opaque.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(r, ui::argb(kScreen));
        const RoomThemeSpec spec = roomThemeSpec(QJsonValue(themeKey(s)));
        // Slightly right of the middle and well above it: a screen of 1600 by 900 has its centre
        // at 880, 180 and, with the shorter side as measure, a radius of 1125.
        const QPointF centre(r.center().x() + 0.1 * r.width() / 2,
                             r.center().y() - 0.6 * r.height() / 2);
        QRadialGradient glow(centre, 1.25 * std::min(r.width(), r.height()));
        glow.setColorAt(0, spec.deep);
        glow.setColorAt(0.5, spec.accent);
        glow.setColorAt(1, ui::argb(kGlowEnd));
        p.fillRect(r, glow);
        // A picture that has not arrived is null here as well, and the starry one takes its place,
        // unlike in the chat panel.
        const QPixmap picture =
            roomPicture(s) ? NetworkImages::instance().image(s.room().backgroundUrl()) : QPixmap();
        if (!picture.isNull()) {
            // Not fully opaque, so the theme's glow tints the picture; the starry one is laid on
            // in the same way.
            p.setOpacity(kRoomPictureOpacity);
            ui::drawCover(p, r, picture);
        } else {
            const QString key = QString::fromLatin1(kStarry);
            const QPixmap starry =
                assetPixmapCovering(key, (r.size() * ui::devicePixelRatio(p)).toSize());
            forgetAsset(key);
            p.setOpacity(kStarryOpacity);
            if (!starry.isNull())
                ui::drawCover(p, r, starry);
        }
        if (!panel.isEmpty()) {
            // Both branches above lowered the opacity, and the panel's glow has an alpha of its
            // own, so it is put back first.
            p.setOpacity(1);
            p.setRenderHint(QPainter::Antialiasing);
            ui::drawShadow(p, panelShape(QRectF(panel)), ui::argb(kPanelGlow), kPanelGlowBlur);
        }
    });
}

} // namespace tilmo
