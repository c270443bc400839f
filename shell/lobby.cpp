/*
 * Shows the list of rooms with a search and takes the user through a visit. load() fetches the
 * rooms into rooms_, rebuildCards() turns those that pass query_ into cards, and refresh() derives
 * visibility and geometry from the current state, so state and cards must change before refresh()
 * runs. A tapped card starts login(), which awaits the sign-in screen and then the room, reloads
 * the list and shows the reason if the room sent the user out. The coroutines outlive single
 * events, so they check that the lobby still exists after each wait. The painted background is
 * cached for the window and for the cards' frost.
 */
#include "shell/lobby.h"

#include "platform/base/assets.h"
#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/config.h"
#include "platform/base/failure.h"
#include "platform/base/logging.h"
#include "platform/base/memory.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/curves.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/pixmap_cache.h"
#include "shell/about_dialog.h"
#include "shell/api.h"
#include "shell/identity_login.h"
#include "shell/lobby_card.h"
#include "shell/look_helpers.h"
#include "shell/theme.h"
#include "shell/update_check.h"

#include <QAction>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace tilmo {

namespace lobby {
constexpr quint32 kBackground = palette::kBackdrop;
// Laid over the sky picture in backdrop(); the top byte is the alpha, 0x8C of 0xFF or about 55%.
constexpr quint32 kDim = 0x8C060312;
constexpr const char *kStarrySky = "assets/identity/velora_starry_bg.jpg";
constexpr const char *kLogoAsset = "assets/identity/logo.png";
// The wait handed to releaseFreedMemoryWhenQuiet() once the lobby is hidden.
constexpr std::chrono::milliseconds kReleaseAfterHide{500};
constexpr int kPadH = 16;
constexpr int kPadTop = 12;
constexpr int kHeaderWide = 60;
constexpr int kHeaderNarrow = 50;
constexpr int kLogoWide = 44;
constexpr int kLogoNarrow = 34;
constexpr int kHeaderGap = 10;
constexpr int kSearchHeight = 46;
constexpr int kSearchGap = 10;
constexpr int kSearchIcon = 20;
constexpr int kProgressHeight = 3;
constexpr int kSectionGap = 8;
constexpr qreal kErrorSize = 13;
constexpr quint32 kErrorColor = palette::kDanger;
constexpr qreal kEmptySize = 15;
constexpr quint32 kEmptyColor = palette::kTextSecondary;
constexpr int kCardGap = 14;
constexpr int kCardMargin = 10; // the card's own glow margin
constexpr int kIconButton = 42;
constexpr int kIconGlyph = 22;
constexpr quint32 kProgressTrack = 0x22FFFFFF;
constexpr quint32 kProgressBar = palette::kGold;
constexpr std::chrono::milliseconds kProgressCycle{1600};
constexpr int kPillHeight = 36;
constexpr int kPillPadH = 14;
constexpr int kPillDot = 8;
constexpr int kPillGap = 8;
constexpr qreal kPillTextSize = 13;
constexpr quint32 kPillBg = 0x661B1142;
constexpr quint32 kPillBorder = palette::kGoldFaint;
constexpr quint32 kDotOk = palette::kSuccess;
constexpr quint32 kDotError = palette::kRose;
constexpr int kDialogWidth = 380;
constexpr int kDialogPadding = 24;
constexpr qreal kDialogRadius = 20;
constexpr quint32 kDialogBg = palette::kPanelFill;
constexpr quint32 kDialogBorder = 0x887B2CBF;
constexpr qreal kDialogBorderWidth = 1.2;
constexpr qreal kDialogTitleSize = 18;
constexpr qreal kDialogTextSize = 14.5;
constexpr quint32 kDialogText = 0xDDFFFFFF;
constexpr int kDialogGap = 14;
// Cards are widgets: a list of tens of thousands would freeze the screen. The search still
// runs over every loaded room.
constexpr int kMaxCards = 300;
// Length limit given to drawnText() for the reason in the forced exit dialog.
constexpr qsizetype kMaxReason = 1000;
// Divides both the picture's size and the blur radius in frostedBackdrop(), so the two have to
// change together.
constexpr int kFrostScale = 4;
constexpr qreal kFrostBlur = 18; // the frosted panels' blur radius
} // namespace lobby

using namespace lobby;

namespace {

// The search's place in the wide header: tells the lobby whenever the row moves it.
class SearchSlot : public QWidget
{
public:
    // The slot only reserves room in the header's row. The field itself stays a child of the lobby
    // in both layouts, so switching between wide and narrow does not reparent it, and
    // placeSearch() lays it over the slot.
    SearchSlot(QWidget *parent, std::function<void()> moved)
        : QWidget(parent)
        , moved_(std::move(moved))
    {
        setFixedHeight(kSearchHeight);
    }

protected:
    void moveEvent(QMoveEvent *) override { moved_(); }
    void resizeEvent(QResizeEvent *) override { moved_(); }

private:
    std::function<void()> moved_;
};

// The rooms of GET "/rooms"; a reply of another shape is a failure.
QCoro::Task<QList<RoomInfo>> fetchRooms()
{
    const QJsonValue reply = co_await api(QStringLiteral("/rooms"));
    if (!reply.isArray())
        throw Failure(QStringLiteral("FormatException: the room list is not a JSON list"),
                      FailureKind::BadReply);
    QList<RoomInfo> rooms;
    for (const QJsonValue &entry : reply.toArray()) {
        // One malformed entry fails the whole load, so a partly read list is not shown. An empty
        // array is a valid reply and gives an empty list.
        if (!entry.isObject())
            throw Failure(QStringLiteral("FormatException: a room entry is not a JSON object"),
                          FailureKind::BadReply);
        rooms.append(RoomInfo(entry.toObject()));
    }
    co_return rooms;
}

} // namespace

QString Lobby::styleRules()
{
    // The selectors match the object names set on the labels in this file; renaming one means
    // changing both places, or the label loses its colour.
    return QStringLiteral("QLabel#forcedExitText { color: %1; }"
                          "QLabel#lobbyError { color: %2; }"
                          "QLabel#lobbyEmpty { color: %3; }")
        .arg(theme::css(kDialogText), theme::css(kErrorColor), theme::css(kEmptyColor));
}

LobbyRoutes defaultLobbyRoutes()
{
    // The room's route is the app start-up's to give: the lobby knows nothing of the room.
    LobbyRoutes routes;
    // The room route is left unset here, and login() tests for that before it goes on to a room.
    routes.signIn = [](RoomInfo room, QString server, SignInCallback login) -> QWidget * {
        return new IdentityLogin(std::move(room), std::move(server), std::move(login));
    };
    return routes;
}

// Hands out one shared, changeable set of routes, built on the first call. login() reads it at
// each step, so a route assigned here takes effect from the next step that needs it.
LobbyRoutes &lobbyRoutes()
{
    static LobbyRoutes routes = defaultLobbyRoutes();
    return routes;
}

// The cards in rows; the number of columns comes from the lobby.
class LobbyGrid : public QWidget
{
public:
    explicit LobbyGrid(QWidget *parent)
        : QWidget(parent)
    {
    }

    // Takes ownership of the cards. The old ones are deleted at once, so the new list must not
    // contain any of them, and pointers from an earlier cards() call become invalid.
    void setCards(QList<LobbyCard *> cards)
    {
        qDeleteAll(cards_);
        cards_ = std::move(cards);
        for (LobbyCard *card : cards_) {
            card->setParent(this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            card->show();
        }
        layOut();
    }
    void setColumns(int columns)
    {
        // refresh() calls this on each pass, so an unchanged count skips the layout.
        if (columns == columns_)
            return;
        columns_ = columns;
        layOut();
    }
    const QList<LobbyCard *> &cards() const { return cards_; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        layOut();
    }

private:
    // Places the cards by hand. A card widget is wider than its visible body by the glow margin on
    // both sides, so neighbouring widgets overlap while the bodies keep their gap. For a width of
    // 784 and two columns, the area is 764 and a body is (764 - 14) / 2 = 375 wide. The widgets
    // are 395 wide at x = 0 and 389, so they overlap by 6 and the second ends exactly at 784.
    void layOut()
    {
        const int area = std::max(0, width() - 2 * kCardMargin);
        const int n = std::max(1, columns_);
        // The width stays fractional here and is rounded per card, so rounding errors do not add
        // up across the columns.
        const qreal cardW = std::max<qreal>(0, (area - (n - 1) * kCardGap) / qreal(n));
        // Columns run from the reading start, inside the cards' area.
        const ui::Mirror mirror(ui::isRtl(this), area);
        for (int i = 0; i < cards_.size(); ++i) {
            const int row = i / n;
            const int col = i % n;
            const qreal x = mirror(QRectF(col * (cardW + kCardGap), 0, cardW, 0)).x();
            const int y = row * (kCardHeight + kCardGap);
            cards_[i]->setGeometry(qRound(x), y, qRound(cardW) + 2 * kCardMargin,
                                   kCardHeight + 2 * kCardMargin);
        }
        // Rounds up to full rows: 7 cards in 3 columns give (7 + 2) / 3 = 3.
        const int rows = (int(cards_.size()) + n - 1) / n;
        const int height =
            rows == 0 ? 0 : rows * kCardHeight + (rows - 1) * kCardGap + 2 * kCardMargin;
        // A new minimum height can resize the widget and bring resizeEvent() back into this
        // method; the second pass finds the height unchanged and stops here.
        if (minimumHeight() != height)
            setMinimumHeight(height);
    }

    QList<LobbyCard *> cards_;
    int columns_ = 1;
};

class LobbyOnlinePill : public QWidget
{
public:
    explicit LobbyOnlinePill(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("onlinePill"));
    }

    void setState(int total, bool error)
    {
        text_ = bidi::rtlArgs(QString::fromUtf8(kOnlineText), {QString::number(total)});
        error_ = error;
        setAccessibleName(text_);
        setProperty("error", error);
        // The size hint depends on the text's width, so the header's row has to be told to measure
        // again.
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    bool showsError() const { return error_; }
    QSize sizeHint() const override
    {
        // Must use the same font and the same paddings as paintEvent(), otherwise the text no
        // longer fits its label. The fixed parts add up to 28 + 8 + 8 = 44 pixels beside the text.
        const int w = QFontMetrics(theme::cairo(kPillTextSize, 800)).horizontalAdvance(text_);
        return {2 * kPillPadH + kPillDot + kPillGap + w, kPillHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::paintPanel(p, rect(), {ui::argb(kPillBg), {}, ui::argb(kPillBorder), 1, -1});
        const ui::Mirror place(this);
        const QRectF dot =
            place(QRectF(kPillPadH, (height() - kPillDot) / 2.0, kPillDot, kPillDot));
        const QRectF label = place(QRectF(kPillPadH + kPillDot + kPillGap, 0,
                                          width() - 2 * kPillPadH - kPillDot - kPillGap, height()));
        p.setPen(Qt::NoPen);
        p.setBrush(ui::argb(error_ ? kDotError : kDotOk));
        p.drawEllipse(dot);
        p.setPen(Qt::white);
        p.setFont(theme::cairo(kPillTextSize, 800));
        p.drawText(label, Qt::AlignCenter, text_);
    }

private:
    QString text_;
    bool error_ = false;
};

// An endless thin bar while a load runs.
class LobbyProgressBar : public QWidget
{
public:
    explicit LobbyProgressBar(QWidget *parent)
        : QWidget(parent)
        , cycle_(new ui::AnimationController(kProgressCycle, this))
    {
        setObjectName(QStringLiteral("lobbyProgress"));
        connect(cycle_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
    }
    // Called on each refresh(), also while a load is under way. The isAnimating() test lets the
    // running cycle go on instead of jumping back to its start when the user types or resizes the
    // window.
    void setRunning(bool running)
    {
        setVisible(running);
        if (running && !cycle_->isAnimating())
            cycle_->repeat();
        else if (!running)
            cycle_->stop();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::argb(kProgressTrack));
        const qreal t = cycle_->value();
        const qreal head = ui::curves::fastOutSlowIn().valueForProgress(t);
        const qreal tail = ui::curves::easeIn().valueForProgress(t);
        // The segment lies between two eased positions of the same cycle. The max() keeps its
        // width from turning negative wherever the tail's curve is ahead of the head's.
        const QRectF seg = ui::Mirror(this)(
            QRectF(QPointF(width() * tail, 0), QPointF(width() * std::max(head, tail), height())));
        p.fillRect(seg, ui::argb(kProgressBar));
    }

private:
    ui::AnimationController *cycle_;
};

namespace {

// The reason of a forced exit; only its button closes it.
class ForcedExitDialog : public QWidget
{
public:
    ForcedExitDialog(const QString &roomName, const QString &reason)
    {
        setObjectName(QStringLiteral("forcedExitDialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        setMaximumWidth(kDialogWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
        column->setSpacing(kDialogGap);
        auto *title = new QLabel(Lobby::forcedExitTitle(reason), this);
        title->setObjectName(QStringLiteral("forcedExitTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setFont(theme::cairo(kDialogTitleSize, 900));
        column->addWidget(title);
        // Two paragraphs, each read right to left whatever its first letter.
        auto *text = new QLabel(bidi::rtlArgs(QString::fromUtf8(kRoomLine), {drawnText(roomName)}) +
                                    QStringLiteral("\n\n") +
                                    bidi::rtlLine(bidi::isolated(drawnText(reason, kMaxReason))),
                                this);
        text->setObjectName(QStringLiteral("forcedExitText"));
        // The room name and the reason are shown literally; with automatic detection, text
        // containing tags would be laid out as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(theme::cairo(kDialogTextSize, 600));
        column->addWidget(text);
        auto *ok = new QPushButton(QString::fromUtf8(kOk), this);
        ok->setObjectName(QStringLiteral("forcedExitOk"));
        ok->setProperty("tilmoButton", QStringLiteral("filled"));
        ok->setCursor(Qt::PointingHandCursor);
        theme::elevate(ok);
        // Closes the overlay entry that login() is waiting on, which shows this dialog as not
        // dismissible.
        connect(ok, &QPushButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(ok);
        column->addLayout(row);
    }
    // Wrapped labels need a height that depends on the width, so the height is asked for at the
    // full dialog width.
    QSize sizeHint() const override { return {kDialogWidth, heightForWidth(kDialogWidth)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::paintPanel(
            p, rect(),
            {ui::argb(kDialogBg), {}, ui::argb(kDialogBorder), kDialogBorderWidth, kDialogRadius});
    }
};

QToolButton *iconButton(const QString &icon, const char *tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setProperty("tilmoButton", QStringLiteral("icon"));
    b->setToolTip(QString::fromUtf8(tip));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(kIconButton, kIconButton);
    b->setIconSize(QSize(kIconGlyph, kIconGlyph));
    QIcon glyph;
    glyph.addPixmap(ui::iconPixmap(icon, kIconGlyph, ui::argb(theme::kIconButtonFg), 2.0),
                    QIcon::Normal);
    // Without a pixmap of its own for this state, Qt would derive a greyed one. The refresh button
    // shows it during each load.
    glyph.addPixmap(ui::iconPixmap(icon, kIconGlyph, QColor(255, 255, 255, 90), 2.0),
                    QIcon::Disabled);
    b->setIcon(glyph);
    return b;
}

// Accepts a finished session, a JSON object or a variant map from the sign-in route. The type has
// to match exactly, because QVariant would also convert between related types. An invalid variant,
// as from a screen closed without a result, gives nothing.
std::optional<SessionInfo> sessionFrom(const QVariant &result)
{
    if (result.canConvert<SessionInfo>() && result.metaType() == QMetaType::fromType<SessionInfo>())
        return result.value<SessionInfo>();
    if (result.metaType() == QMetaType::fromType<QJsonObject>())
        return SessionInfo(result.toJsonObject());
    if (result.metaType() == QMetaType::fromType<QVariantMap>())
        return SessionInfo(QJsonObject::fromVariantMap(result.toMap()));
    return std::nullopt;
}

} // namespace

// The header comes first in the initialiser list because the logo, slot, pill and buttons take it
// as their parent. The search field is a child of the lobby instead, since it leaves the header's
// row in the narrow layout.
Lobby::Lobby(QWidget *parent)
    : QWidget(parent)
    , header_(new QWidget(this))
    , logo_(new QLabel(header_))
    , searchSlot_(new SearchSlot(header_, [this] { placeSearch(); }))
    , searchInput_(new QLineEdit(this))
    , onlinePill_(new LobbyOnlinePill(header_))
    , refreshButton_(iconButton(QStringLiteral("refresh"), kRefreshTip, header_))
    , aboutButton_(iconButton(QStringLiteral("info_outline"), kAboutTip, header_))
    , progress_(new LobbyProgressBar(this))
    , errorLine_(new QLabel(this))
    , scroll_(new QScrollArea(this))
    , grid_(new LobbyGrid(scroll_))
    , emptyText_(new QLabel(QString::fromUtf8(kEmpty), this))
{
    setObjectName(QStringLiteral("Lobby"));
    refreshButton_->setObjectName(QStringLiteral("lobbyRefresh"));
    aboutButton_->setObjectName(QStringLiteral("lobbyAbout"));

    searchInput_->setObjectName(QStringLiteral("lobbySearch"));
    searchInput_->setPlaceholderText(QString::fromUtf8(kSearchHint));
    searchInput_->setFixedHeight(kSearchHeight);
    // Typed Latin text starts at the reading start like Arabic does, not at the left edge.
    searchInput_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                               (ui::isRtl(this) ? Qt::AlignRight : Qt::AlignLeft));
    searchInput_->addAction(QIcon(ui::iconPixmap(QStringLiteral("search"), kSearchIcon,
                                                 QColor(255, 255, 255, 150), 2.0)),
                            QLineEdit::LeadingPosition);
    clearAction_ =
        searchInput_->addAction(QIcon(ui::iconPixmap(QStringLiteral("close"), kSearchIcon,
                                                     QColor(255, 255, 255, 200), 2.0)),
                                QLineEdit::TrailingPosition);
    clearAction_->setObjectName(QStringLiteral("lobbySearchClear"));
    clearAction_->setVisible(false);
    connect(clearAction_, &QAction::triggered, searchInput_, &QLineEdit::clear);
    // Typing, the clear action and setQuery() all arrive here. The query is stored before the
    // cards are filtered by it, and refresh() comes last because it reads the new cards to decide
    // on the empty text.
    connect(searchInput_, &QLineEdit::textChanged, this, [this](const QString &text) {
        query_ = text;
        rebuildCards();
        refresh();
    });

    errorLine_->setObjectName(QStringLiteral("lobbyError"));
    errorLine_->setWordWrap(true);
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->setFont(theme::cairo(kErrorSize, 700));
    emptyText_->setObjectName(QStringLiteral("lobbyEmpty"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(theme::cairo(kEmptySize, 700));

    scroll_->setObjectName(QStringLiteral("lobbyScroll"));
    ui::makeClearScroll(scroll_);
    ui::setClearContent(scroll_, grid_);

    connect(refreshButton_, &QToolButton::clicked, this, [this] { detach(load()); });
    connect(aboutButton_, &QToolButton::clicked, this, [this] { openVeloraAboutDialog(this); });

    relayoutHeader();
    refresh();
    // Both start once the screen is up, side by side.
    QTimer::singleShot(0, this, [this] {
        detach(load());
        detach(checkAppUpdate(this));
    });
}

Lobby::~Lobby() = default;

// Goes through the field so that its textChanged signal does the filtering; setting the text it
// already has emits nothing.
void Lobby::setQuery(const QString &text)
{
    searchInput_->setText(text);
}

// Keeps the order of rooms_ and ignores case. Name and description are searched as one string
// joined by a space, so "a b" finds a room named "Alpha" described as "Beta". A blank query passes
// all rooms.
QList<RoomInfo> Lobby::filteredRooms() const
{
    const QString needle = query_.trimmed().toLower();
    if (needle.isEmpty())
        return rooms_;
    QList<RoomInfo> passed;
    for (const RoomInfo &room : rooms_)
        if ((room.name() + QLatin1Char(' ') + room.description()).toLower().contains(needle))
            passed.append(room);
    return passed;
}

// Sums over all loaded rooms, not the filtered ones, so the figure in the pill does not change
// while searching.
int Lobby::totalOnline() const
{
    int total = 0;
    for (const RoomInfo &room : rooms_)
        total += room.onlineCount();
    return total;
}

int Lobby::gridAreaWidth() const
{
    return std::max(0, width() - 2 * kPadH);
}

// The limits are inclusive and tested from the widest down, so the result is at least one column.
int Lobby::columnsFor(int gridWidth)
{
    if (gridWidth >= kThreeColumnsFrom)
        return 3;
    if (gridWidth >= kTwoColumnsFrom)
        return 2;
    return 1;
}

QList<LobbyCard *> Lobby::cards() const
{
    return grid_->cards();
}

// isHidden() reports the label's own state; isVisible() would also be false whenever the lobby
// itself is not on screen.
bool Lobby::showsEmptyText() const
{
    return !emptyText_->isHidden();
}

// The match is case-sensitive and only at the start of the reason; other reasons get the
// session-ended title.
QString Lobby::forcedExitTitle(const QString &reason)
{
    return QString::fromUtf8(
        reason.startsWith(QString::fromUtf8(kKickedPrefix)) ? kKickedTitle : kSessionEndedTitle);
}

// Starts by marking the lobby as loading, then waits for the rooms. An error from the previous
// load stays on screen until this one settles.
QCoro::Task<> Lobby::load()
{
    // The lobby can be destroyed during the wait, and a coroutine does not keep its object alive,
    // so members are touched only after this pointer is checked.
    QPointer<Lobby> self = this;
    // Loads may overlap (a return from a room while a refresh runs): only the newest one
    // settles the list and the loading state, whatever order the replies come in.
    const quint64 serial = ++loadSerial_;
    loading_ = true;
    refresh();
    // attempt() turns a thrown failure into a value, so both outcomes end in the same code below
    // and the loading state is cleared either way.
    auto loaded = co_await attempt(fetchRooms());
    if (!self || serial != self->loadSerial_)
        co_return;
    if (loaded) {
        rooms_ = std::move(loaded.value());
        errorText_.clear();
        rebuildCards();
    } else {
        // rooms_ and the cards stay untouched, so after a failed refresh the last good list
        // remains under the error line.
        errorText_ = loaded.failure().text();
        if (errorText_.isEmpty())
            errorText_ = QStringLiteral("Exception");
    }
    loading_ = false;
    refresh();
}

// Handed to the sign-in route as its callback by login(). It uses no lobby state, and a failed
// request or a reply of the wrong shape reaches the awaiting caller as an exception.
QCoro::Task<SessionInfo> Lobby::signIn(LoginRequest body)
{
    // The body goes out as encoded text: a QJsonObject would sort its keys.
    JsonText text{body.toJson()};
    const QJsonValue reply = co_await api(QStringLiteral("/login"), std::move(text));
    if (!reply.isObject())
        throw Failure(QStringLiteral("FormatException: the sign-in reply is not a JSON object"));
    co_return SessionInfo(reply.toObject());
}

// Runs one visit from the tap to the return. The room is taken by value because it is needed after
// the waits, when the card that emitted it may already have been replaced by rebuildCards().
QCoro::Task<> Lobby::login(RoomInfo room)
{
    QPointer<Lobby> self = this;
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    // Without a navigator no visit begins, so visitFinished is not emitted on this path.
    if (!navigator)
        co_return;
    const QVariant signedIn =
        co_await navigator->push(lobbyRoutes().signIn(room, backendBaseUrl(), &Lobby::signIn));
    const std::optional<SessionInfo> session = sessionFrom(signedIn);
    // The sign-in screen leaves its picture for the room to come in over; without a room the
    // lobby shows again.
    if (!self || !session || !lobbyRoutes().room) {
        // The lobby and the navigator can each disappear while the sign-in screen is up, so they
        // are checked separately: the picture is released even when the lobby is gone.
        if (navigator)
            navigator->releaseHeldPicture();
        if (self && session)
            qCWarning(lcShell) << "no room route is wired; the visit ends after sign-in";
        if (self)
            Q_EMIT self->visitFinished();
        co_return;
    }
    if (!navigator) {
        Q_EMIT self->visitFinished();
        co_return;
    }
    const QVariant left = co_await navigator->push(lobbyRoutes().room(*session, room));
    if (!self)
        co_return;
    // Not awaited, so the dialog below appears without waiting for the network.
    detach(self->load());
    // A string result is the reason of a forced exit; any other type, including no result, counts
    // as an ordinary return and shows no dialog.
    if (left.metaType() == QMetaType::fromType<QString>()) {
        if (ui::Overlay *overlay = ui::Overlay::of(self)) {
            ui::OverlayOptions options;
            options.dismissible = false;
            co_await overlay->show(new ForcedExitDialog(room.name(), left.toString()), options);
        }
    }
    // The lobby may have gone while the dialog was open, so it is checked once more.
    if (self)
        Q_EMIT self->visitFinished();
}

// Brings the whole screen in line with the current state and can be called at any time. It places
// the parts from top to bottom: without a load or an error, the list starts at 12 + 60 + 8 = 80 in
// the wide layout and at 12 + 50 + 10 + 46 + 8 = 126 in the narrow one. A running load moves it
// down by 3 + 8 = 11.
void Lobby::refresh()
{
    const bool wide = isWide();
    if (wide != wideHeader_ || !headerBuilt_)
        relayoutHeader();
    clearAction_->setVisible(!query_.isEmpty());
    onlinePill_->setState(totalOnline(), !errorText_.isEmpty());
    refreshButton_->setEnabled(!loading_);
    progress_->setRunning(loading_);
    errorLine_->setVisible(!errorText_.isEmpty());
    errorLine_->setText(
        bidi::rtlArgs(QString::fromUtf8(kErrorLine), {drawnText(shownFailureText(errorText_))}));
    // The empty text waits for the load to end, so it does not flash before the first reply. A
    // search without matches shows it too.
    const bool empty = grid_->cards().isEmpty() && !loading_;
    emptyText_->setVisible(empty);
    scroll_->setVisible(!empty);
    grid_->setColumns(columns());

    // Vertical placement follows what is shown.
    const int w = width();
    const int contentW = std::max(0, w - 2 * kPadH);
    int y = kPadTop;
    const int headerH = wide ? kHeaderWide : kHeaderNarrow;
    header_->setGeometry(kPadH, y, contentW, headerH);
    y += headerH;
    if (!wide) {
        y += kSearchGap;
        searchInput_->setGeometry(kPadH, y, contentW, kSearchHeight);
        y += kSearchHeight;
    } else if (QLayout *row = header_->layout()) {
        // Laid out now, not when the header next gets its events: the field follows at once.
        row->setGeometry(QRect(QPoint(), header_->size()));
        // Called directly because the slot sends no event when its place is unchanged or while it
        // is not yet visible.
        placeSearch();
    }
    y += kSectionGap;
    if (loading_) {
        progress_->setGeometry(0, y, w, kProgressHeight);
        y += kProgressHeight + kSectionGap;
    }
    if (!errorText_.isEmpty()) {
        // The height depends on how the text wraps at this width, so the text has to be set before
        // this point.
        const int h = errorLine_->heightForWidth(contentW);
        errorLine_->setGeometry(kPadH, y, contentW, h);
        y += h + kSectionGap;
    }
    const int rest = std::max(0, height() - y);
    emptyText_->setGeometry(kPadH, y, contentW, rest);
    // Grown by the glow margin at the left, right and top so that the viewport does not cut the
    // glow. At a lobby width of 796 it starts at x = 6 and is 784 wide, which puts the card bodies
    // at 16, in line with the header. The height grows by the same 10 to keep the bottom edge in
    // place.
    scroll_->setGeometry(kPadH - kCardMargin, y - kCardMargin, contentW + 2 * kCardMargin,
                         std::max(0, rest + kCardMargin));
    Q_EMIT stateChanged();
}

void Lobby::relayoutHeader()
{
    const bool wide = isWide();
    wideHeader_ = wide;
    headerBuilt_ = true;
    // A widget holds one layout at a time, so the old one must go before the new one is installed.
    // Deleting a layout leaves its widgets alive.
    delete header_->layout();
    auto *row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHeaderGap);
    const int logoH = wide ? kLogoWide : kLogoNarrow;
    const QPixmap logo = assetPixmap(QString::fromLatin1(kLogoAsset));
    if (!logo.isNull())
        logo_->setPixmap(ui::scaledToHeight(logo, logoH, ui::devicePixelRatio(this)));
    logo_->setFixedHeight(logoH);
    row->addWidget(logo_);
    if (wide) {
        row->addWidget(searchSlot_, 1);
        searchSlot_->show();
    } else {
        searchSlot_->hide();
        row->addStretch(1);
    }
    // The field is a sibling of the header and lies over it in the wide layout, so it must be on
    // top to be seen and clicked.
    searchInput_->raise();
    row->addWidget(onlinePill_, 0, Qt::AlignVCenter);
    row->addWidget(refreshButton_);
    row->addWidget(aboutButton_);
}

// The slot's geometry is relative to the header, while the field's is relative to the lobby. With
// the header at (16, 12), a slot at (54, 7) puts the field at (70, 19). In the narrow layout
// refresh() places the field, so events from the slot are ignored.
void Lobby::placeSearch()
{
    if (wideHeader_ && headerBuilt_)
        searchInput_->setGeometry(searchSlot_->geometry().translated(header_->pos()));
}

void Lobby::rebuildCards()
{
    QList<LobbyCard *> cards;
    const QList<RoomInfo> shown = filteredRooms();
    // Each card works on a record of its own: what the room writes during a visit reaches
    // the card and the visit, never the lobby's list.
    for (int i = 0; i < std::min<qsizetype>(shown.size(), kMaxCards); ++i) {
        // The index counts within the filtered list, so a room's index can change with the query.
        auto *card = new LobbyCard(shown[i].detached(), i);
        // The card gets a function rather than a picture, so the frost can be asked for again
        // after a resize has made the old one stale.
        card->setFrost(this, [this] { return frostedBackdrop(); });
        connect(card, &LobbyCard::tapped, this,
                [this](const RoomInfo &room) { detach(login(room)); });
        cards.append(card);
    }
    grid_->setCards(std::move(cards));
}

void Lobby::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void Lobby::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Covered by a room: its window-sized layers and the logo are made again when it shows.
    backdrop_ = QPixmap();
    frosted_ = QPixmap();
    forgetAsset(QString::fromLatin1(kLogoAsset));
    releaseFreedMemoryWhenQuiet(kReleaseAfterHide);
}

// Returns the cached layer while it fits the window, comparing device pixels: 800 x 600 at a ratio
// of 1.5 needs 1200 x 900. This catches both a resize and a move to a screen of another density,
// so resizeEvent() need not clear the cache.
QPixmap Lobby::backdrop() const
{
    const qreal dpr = ui::devicePixelRatio(this);
    if (!backdrop_.isNull() && backdrop_.size() == size() * dpr)
        return backdrop_;
    QPixmap layer(size() * dpr);
    layer.setDevicePixelRatio(dpr);
    layer.fill(ui::argb(kBackground));
    QPainter p(&layer);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Decoded at the size it covers and kept only inside this layer.
    const QString sky = QString::fromLatin1(kStarrySky);
    ui::drawCover(p, rect(), assetPixmapCovering(sky, layer.size()));
    forgetAsset(sky);
    p.fillRect(rect(), ui::argb(kDim));
    // Painting ends before the layer is stored, because copying a pixmap with an active painter
    // makes a deep copy.
    p.end();
    backdrop_ = layer;
    // The frost is made from this layer, so a new layer makes the old frost stale.
    frosted_ = QPixmap();
    return backdrop_;
}

QPixmap Lobby::frostedBackdrop() const
{
    // Must come before the cache test: backdrop() clears frosted_ when it has to build a new
    // layer.
    const QPixmap sharp = backdrop();
    if (!frosted_.isNull())
        return frosted_;
    // Blurred at a quarter of the size: the frost has no detail to lose, and a blur of
    // the full window would cost a frame.
    const qreal dpr = sharp.devicePixelRatio();
    QImage small = sharp.toImage().scaled(sharp.size() / kFrostScale, Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
    // The small image is in device pixels, so the radius shrinks by the scale and grows with the
    // ratio: 18 / 4 = 4.5 at a ratio of 1, and 9 at 2.
    ui::blurImage(small, kFrostBlur / kFrostScale * dpr);
    QPixmap frost = QPixmap::fromImage(
        small.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    frost.setDevicePixelRatio(dpr);
    frosted_ = frost;
    return frosted_;
}

void Lobby::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QPixmap layer = backdrop();
    const QRect dirty = event->rect();
    const qreal dpr = layer.devicePixelRatio();
    // Copies just the exposed part. The target is in logical units and the source in the layer's
    // pixels: at a ratio of 2, a 100 x 50 area at (10, 20) is read from (20, 40) at 200 x 100.
    p.drawPixmap(QRectF(dirty), layer,
                 QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
}

} // namespace tilmo
