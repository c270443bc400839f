#include "room/standard/standard_room_view.h"

#include "platform/base/assets.h"
#include "platform/io/network_image.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/picture_label.h"
#include "platform/ui/raster_target.h"
#include "platform/ui/sliced_paint.h"
#include "platform/ui/style_rules.h"
#include "room/chat/chat_list_view.h"
#include "room/chat/reply_composer_bar.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/contest_banner.h"
#include "room/standard/music_strip.h"
#include "room/standard/request_panel.h"
#include "room/standard/room_dock.h"
#include "room/standard/room_header.h"
#include "room/standard/room_moments.h"
#include "room/standard/room_tools_sheet.h"
#include "room/standard/seat_grid.h"
#include "room/standard/standard_layout_rules.h"
#include "room/state/voice_room_state.h"
#include "room/view_refresh.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tilmo {

namespace standardview {
constexpr int kCompactSidePad = 4;
constexpr int kStandardSidePad = 8;
constexpr int kStageGap = 4;
constexpr int kColumnGap = 6;
constexpr quint32 kErrorText = palette::kWarning;
constexpr quint32 kNoticeText = palette::kAccentPale;
constexpr qreal kLineSize = 13;
// The lines float over the seats: an opaque panel keeps their text off the seats' own.
constexpr quint32 kLineFill = palette::kPanelFill;
constexpr quint32 kErrorEdge = 0x88FF9800;
constexpr quint32 kNoticeEdge = 0x889BF6FF;
constexpr int kLineRadius = 10;
constexpr int kLineTop = 4;
constexpr int kGradientTopOverImage = 35;
constexpr int kGradientBottomOverImage = 45;
constexpr int kGradientTop = 155;
constexpr int kGradientBottom = 175;
} // namespace standardview

using namespace standardview;
namespace sr = standardroom;

namespace {
QString styleRules()
{
    return QStringLiteral(
               "QLabel#errorLine, QLabel#noticeLine { background: %1; border-radius: %2px; "
               "border: 1px solid; padding: 4px 12px; }"
               "QLabel#errorLine { color: %3; border-color: %4; }"
               "QLabel#noticeLine { color: %5; border-color: %6; }")
        .arg(ui::css(kLineFill), QString::number(kLineRadius), ui::css(kErrorText),
             ui::css(kErrorEdge), ui::css(kNoticeText), ui::css(kNoticeEdge));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

// ---- RoomBody ------------------------------------------------------------------------------

RoomBody::RoomBody(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("roomBody"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&NetworkImages::instance(), &NetworkImages::settled, this, [this](const QString &url) {
        if (usesRoomBackgroundImage(backgroundUrl_) && url == backgroundUrl_.toString()) {
            cacheKey_.clear();
            update();
        }
    });
}

void RoomBody::setLook(const QJsonValue &backgroundUrl, const QJsonValue &theme)
{
    if (backgroundUrl == backgroundUrl_ && theme == theme_)
        return;
    backgroundUrl_ = backgroundUrl;
    theme_ = theme;
    cacheKey_.clear();
    update();
}

void RoomBody::paintEvent(QPaintEvent *event)
{
    const qreal dpr = devicePixelRatioF();
    const bool image = usesRoomBackgroundImage(backgroundUrl_);
    const QPixmap roomImage =
        image ? NetworkImages::instance().image(backgroundUrl_.toString()) : QPixmap();
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(jsonText(backgroundUrl_), jsonText(theme_))
                            .arg(roomImage.cacheKey());
    if (key != cacheKey_) {
        // One picture per look: every frame of the seats' effects repaints parts of it. It is
        // opaque, so three bytes a pixel hold it exactly (a quarter less than a pixmap).
        cacheKey_ = key;
        cache_ = QImage(size() * dpr, QImage::Format_RGB888);
        cache_.setDevicePixelRatio(dpr);
        QPainter p(&cache_);
        paintTilmoBackground(p, rect(), backgroundUrl_, roomImage);
        const RoomThemeSpec spec = roomThemeSpec(theme_);
        QColor top = spec.mid;
        QColor bottom = spec.deep;
        top.setAlpha(image ? kGradientTopOverImage : kGradientTop);
        bottom.setAlpha(image ? kGradientBottomOverImage : kGradientBottom);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, top);
        shade.setColorAt(1, bottom);
        p.fillRect(rect(), shade);
        // The lounge now lives in this picture: its decoded copy would only double it.
        forgetAsset(QString::fromLatin1(look::kLoungeAsset));
    }
    QPainter p(this);
    if (const std::optional<ui::RasterTarget> target = ui::rasterTarget(p);
        target && qreal(target->scale) == dpr) {
        // Spread to four bytes by hand: the toolkit converts the picture a pixel at a time, and
        // the chat over it repaints most of it on every message.
        for (const QRect &r : event->region()) {
            const QRect place = target->place(r);
            const QPoint from = place.topLeft() - target->origin;
            const int width = std::min(place.width(), cache_.width() - from.x());
            if (width <= 0)
                continue;
            for (int y = 0; y < place.height() && from.y() + y < cache_.height(); ++y)
                ui::copyRgb888(target->line(place.y() + y) + place.x(),
                               cache_.constScanLine(from.y() + y) + qsizetype(from.x()) * 3, width);
        }
        return;
    }
    ui::slices::eachRect(p, event->region(), [&](const QRect &r) {
        ui::slices::drawImage(
            p, r.topLeft(), cache_,
            QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect());
    });
}

// ---- StandardRoomView ----------------------------------------------------------------------

namespace {
QLabel *bannerLine(const char *name, QWidget *parent)
{
    auto *label = new ui::PictureLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Notices carry other users' names and texts: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::cairo(kLineSize, 700));
    // It floats over the seats: a press goes to what lies under it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

// Keeps a layer on another widget's box.
class FollowBox : public QObject
{
public:
    FollowBox(QWidget *followed, QWidget *layer)
        : QObject(layer)
        , layer_(layer)
    {
        followed->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            layer_->setGeometry(static_cast<QWidget *>(watched)->geometry());
            layer_->raise();
        }
        return false;
    }

private:
    QWidget *layer_;
};
} // namespace

StandardRoomView::StandardRoomView(VoiceRoomState *state, RoomViewState *view, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , view_(view)
{
    setObjectName(QStringLiteral("standardRoomView"));
    setLayoutDirection(Qt::RightToLeft);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    header_ = new RoomHeader(state_, view_, this);
    frame->addWidget(header_);
    body_ = new RoomBody(this);
    frame->addWidget(body_, 1);

    // Under the content: what the seats and the dock paint past their boxes.
    underlay_ = new RoomUnderlay(body_);
    column_ = new QWidget(body_);
    column_->setObjectName(QStringLiteral("roomColumn"));
    column_->setAttribute(Qt::WA_TranslucentBackground);
    body_->installEventFilter(this);
    auto *column = new QVBoxLayout(column_);
    column->setSpacing(kColumnGap);

    stage_ = new QScrollArea(column_);
    stage_->setObjectName(QStringLiteral("seatStage"));
    ui::makeClearScroll(stage_);
    stageContent_ = new QWidget(stage_);
    stageContent_->setAttribute(Qt::WA_TranslucentBackground);
    auto *stage = new QVBoxLayout(stageContent_);
    stage->setContentsMargins(0, kStageGap, 0, 0);
    stage->setSpacing(kStageGap);
    // The error and notice lines come and go over the content instead of pushing it down
    // under the pointer.
    error_ = bannerLine("errorLine", body_);
    notice_ = bannerLine("noticeLine", body_);
    stageContent_->installEventFilter(this);
    grid_ = new SeatGrid(state_, stageContent_);
    stage->addWidget(grid_);
    stage_->setWidget(stageContent_);
    stageContent_->setAutoFillBackground(false); // setWidget turns it on
    connect(stage_->verticalScrollBar(), &QScrollBar::valueChanged, underlay_,
            qOverload<>(&QWidget::update));
    column->addWidget(stage_);
    contest_ = new ContestBanner(state_, column_);
    column->addWidget(contest_);

    chat_ = new ChatPanel(state_, view_, column_);
    column->addWidget(chat_, 1);
    reply_ = new ReplyComposerBar(state_, view_, ReplyComposerBar::Shown::OnChatTabs, 0, column_);
    column->addWidget(reply_);
    dock_ = new StandardDock(state_, view_, column_);
    column->addWidget(dock_);
    moments_ = new RoomMoments(state_, view_, chat_->tabBody(), chat_->entranceSlot(), true, body_);
    // The tray lies over the chat's bottom: the newest message stays above it.
    moments_->setTrayReserve(
        [this](int pixels) { chat_->chatArea()->list()->setBottomReserve(pixels); });
    // Over everything of the body, once: the lines' place among its children never changes.
    error_->raise();
    notice_->raise();

    grid_->setUnderlay(underlay_);
    dock_->setUnderlay(underlay_);
    underlay_->lower();
    // The first line's ripples reach up over the header.
    auto *overhang = new RoomUnderlay(this);
    overhang->setObjectName(QStringLiteral("seatOverhang"));
    new FollowBox(header_, overhang);
    grid_->setOverhangLayer(overhang);
    connect(header_, &RoomHeader::toolsRequested, this, &StandardRoomView::openMoreTools);
    // The stage and the music strip; the header, the chat panel and the dock follow their own.
    (new ViewRefresh(this, [this] { refresh(); }))
        ->on(*state_)
        .on(state_->banners())
        .on(state_->seats())
        .on(state_->presence())
        .on(state_->voice())
        .on(state_->music())
        .on(*view_);
    applyWidth();
    refresh();
}

bool StandardRoomView::keyboardUp() const
{
    return sr::isKeyboardUp(width(), bottomInset_);
}

void StandardRoomView::setBottomInset(int inset)
{
    if (inset == bottomInset_)
        return;
    bottomInset_ = inset;
    refresh();
}

bool StandardRoomView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == body_ && event->type() == QEvent::Resize) {
        underlay_->setGeometry(body_->rect());
        column_->setGeometry(body_->rect());
        placeLines();
    } else if (watched == requestPanel_ || watched == stageContent_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeLines();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StandardRoomView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
    refresh();
}

void StandardRoomView::applyWidth()
{
    const bool compact = sr::isCompact(width());
    grid_->setWindowWidth(width());
    if (compact == compact_ && widthApplied_)
        return;
    widthApplied_ = true;
    compact_ = compact;
    const int pad = compact ? kCompactSidePad : kStandardSidePad;
    column_->layout()->setContentsMargins(pad, 0, pad, 0);
    header_->setCompact(compact);
    chat_->setCompact(compact);
    dock_->setCompact(compact);
    header_->refresh();
    chat_->refresh();
    dock_->refresh();
}

void StandardRoomView::updateStageHeight()
{
    const int w = stage_->viewport()->width() > 0 ? stage_->viewport()->width() : stage_->width();
    const int content = stageContent_->heightForWidth(w);
    int h = content >= 0 ? content : stageContent_->sizeHint().height();
    if (const auto cap = sr::stageHeightCap(width(), height(), int(state_->seats().seats().size())))
        h = std::min(h, int(std::floor(*cap)));
    if (stage_->height() != h || stage_->minimumHeight() != h)
        stage_->setFixedHeight(h);
    stage_->setVerticalScrollBarPolicy(h < content ? Qt::ScrollBarAsNeeded
                                                   : Qt::ScrollBarAlwaysOff);
}

void StandardRoomView::placeLines()
{
    const int pad = compact_ ? kCompactSidePad : kStandardSidePad;
    const int width = std::max(0, body_->width() - 2 * pad);
    int top = kLineTop;
    if (requestPanel_ && requestPanel_->isVisible())
        top = std::max(top, requestPanel_->mapTo(body_, QPoint(0, requestPanel_->height())).y() +
                                kStageGap);
    for (QLabel *line : {error_, notice_}) {
        if (line->isHidden())
            continue;
        const int h = line->heightForWidth(width);
        line->setGeometry(pad, top, width, h > 0 ? h : line->sizeHint().height());
        top += line->height() + kStageGap;
    }
}

void StandardRoomView::openMoreTools()
{
    tilmo::openMoreTools(state_, view_, this);
}

void StandardRoomView::refresh()
{
    const VoiceRoomState &s = *state_;
    body_->setLook(s.room().value(QStringLiteral("background_url")), s.room().theme());

    const QString error = s.banners().errorText();
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
    const QString notice = s.banners().micNotice();
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    placeLines();
    const bool panel = !compact_ && s.seats().canManageRequests() && view_->showRequestPanel();
    if (panel) {
        requestPanel()->show();
        requestPanel_->refresh();
    } else if (requestPanel_) {
        requestPanel_->hide();
    }
    grid_->refresh();
    // With the keyboard up the stage, its lines included, gives its room to the chat.
    stage_->setVisible(!keyboardUp());
    updateStageHeight();

    const bool strip = musicStripShown(s, *view_);
    if (strip) {
        musicStrip()->show();
        music_->refresh();
    } else if (music_) {
        music_->hide();
    }
}

// Made when first shown: most rooms never show them, and under the app's style sheet every
// widget keeps style caches of its own (some 10 KB each; the panel and the strip are eleven
// and eight widgets). Each goes where it would have been made, in the layout and under the
// widgets made after it.
RequestPanel *StandardRoomView::requestPanel()
{
    if (!requestPanel_) {
        requestPanel_ = new RequestPanel(state_, view_, stageContent_);
        requestPanel_->hide();
        // The lines keep below the open request panel: its title and decisions stay in sight.
        requestPanel_->installEventFilter(this);
        requestPanel_->stackUnder(grid_);
        static_cast<QBoxLayout *>(stageContent_->layout())->insertWidget(0, requestPanel_);
    }
    return requestPanel_;
}

MusicStrip *StandardRoomView::musicStrip()
{
    if (!music_) {
        music_ = new MusicStrip(state_, column_);
        music_->hide();
        music_->stackUnder(chat_);
        auto *column = static_cast<QBoxLayout *>(column_->layout());
        column->insertWidget(column->indexOf(chat_), music_);
    }
    return music_;
}

} // namespace tilmo
