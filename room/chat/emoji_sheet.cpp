/*
 * Builds and opens the emoji picker, a fixed-width sheet with a row of category tabs above a
 * scrolling, hand-painted grid. A tab click goes to select(), which asks emojisOf() for the
 * category's list and hands it to the grid. A tap on a cell comes back through the grid's callback
 * to pickEmoji(), which appends to the composer's text and adds to the pick counts that
 * tilmoEmojiCounts() holds. Those counts feed the "recent" category, so a pick can reorder the
 * grid it was made in. The sheet holds the room's view by a guarded pointer and can outlive it.
 */
#include "room/chat/emoji_sheet.h"

#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/palette.h"
#include "room/room_view_state.h"
#include "shell/emoji_helpers.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo {

namespace emojisheet {
constexpr int kWidth = 480;
constexpr int kMargin = 24;
constexpr int kNarrowMargin = 12;
constexpr int kNarrowWindow = 650;
constexpr int kRecentCount = 32;
constexpr int kColumns = 8;
constexpr int kCellGap = 6;
constexpr int kGridHeight = 265;
constexpr int kTabWidth = 44;
constexpr int kTabHeight = 40;
constexpr int kTabRadius = 12;
constexpr qreal kGridEmoji = 36;
constexpr qreal kTabEmoji = 24;
// The font size is this share of the wanted emoji size: a grid emoji of 36 is drawn with a font of
// 0.78 * 36 = 28.08.
constexpr qreal kGlyphShare = 0.78;
constexpr int kPad = 14;
constexpr int kGap = 10;
constexpr quint32 kPanel = palette::kPanelFill;
constexpr quint32 kEdge = palette::kGoldEdge;
// Alpha comes first: 0x33 of black is a light shade, laid over the opaque panel colour in the
// grid's paintEvent().
constexpr quint32 kGridFill = 0x33000000;
constexpr int kGridRadius = 14;
constexpr quint32 kHoverFill = 0x22FFD56B;
constexpr quint32 kTabFrom = palette::kGoldPale;
constexpr quint32 kTabTo = palette::kGoldDeep;
constexpr quint32 kClockOn = palette::kOnGold;
constexpr quint32 kClockOff = palette::kGold;
constexpr const char *kClose = "إغلاق";
} // namespace emojisheet

using namespace emojisheet;

namespace {
// Empty parts are dropped, so a doubled or trailing space in the table adds no blank cell to the
// grid.
QStringList split(const char *spaced)
{
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The hearts with a joiner are written by their code points: a flame heart and a mending
// heart, each one cluster.
QString heartWith(char32_t tail)
{
    // The array has no closing zero, so its length of four is passed along with it. The variation
    // selector and the joiner in the middle turn heart and tail into one glyph.
    const char32_t points[] = {0x2764, 0xFE0F, 0x200D, tail};
    return QString::fromUcs4(points, 4);
}
} // namespace

// The table is built on the first call and lives for the whole run, so the reference stays valid.
// Its order is the order of the tabs. The "recent" entry keeps an empty list here, and its emoji
// come from recentEmojis() by way of emojisOf().
const QList<EmojiCategory> &emojiCategories()
{
    // The emoji rows keep their own line breaks: the formatter miscounts their width.
    // clang-format off
    static const QList<EmojiCategory> categories = [] {
        QStringList hearts = split("❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔");
        hearts << heartWith(0x1F525) << heartWith(0x1FA79);
        hearts << split(
            "💕 💞 💓 💗 💖 💘 💝 💟 🌹 🌷 🌺 🌸 💐 🫶 🫂 💑");
        return QList<EmojiCategory>{
            {"recent", "", "الأكثر استخداماً", {}},
            {"faces", "😀", "الوجوه",
             split("😀 😃 😄 😁 😆 😅 🤣 😂 🙂 😉 😊 😇 🥰 😍 🤩 😘 😋 😛 😜 🤪 😝 🤑 🤗 🤭 "
                   "🤫 "
                   "🤔 "
                   "🤐 🤨 😐 😏 😒 🙄 😌 😴 🤤 🥳 😎 🤓 🧐 🥺 😢 😭 😤 😠 😡 🤬 🤯 😳 "
                   "🫠 "
                   "🫡 🫢 🫣 "
                   "🥹 🫶 😈 👿 🤡 👻 💀 👽 🤖 🎃 😻 🙀")},
            {"hearts", "❤️", "القلوب", hearts},
            {"velora", "👑", "ملكي",
             split("👑 💎 🏆 🥇 🎖️ 🔥 ⚡ ✨ 🌟 💫 🎵 🎶 🎤 🎧 🎙️ 📻 🎁 🎀 🪩 🎭 🎬 🎮 🕹️ 🚀 "
                   "🛸 "
                   "🌙 "
                   "⭐ ☀️")},
            {"react", "👍", "التفاعل",
             split("👍 👎 👏 🙌 👐 🤲 🤝 🙏 ✌️ 🤞 🤟 🤘 👌 🤌 🤙 💪 👀 💯 💢 💥 💦 💨 💬 💭 "
                   "✅ "
                   "❌ "
                   "⚠️ 🔔")},
            {"party", "🎉", "الاحتفالات",
             split("🎉 🎊 🎈 🎂 🍰 🧁 🥂 🍾 🎆 🎇 🧨 🪅 🪄 🎡 🎢 🎠 💃 🕺 🥁 🎸 🎹 🎺 "
                   "🎻 "
                   "🎷")},
            {"cafe", "☕", "الكافيه",
             split("☕ 🫖 🍵 🧋 🥤 🧃 🧊 🍫 🍩 🍪 🥐 🥞 🧇 🍕 🍔 🍟 🍿 🍦 🍨 🍓 🍒 🍉 "
                   "🥭 "
                   "🍋")},
            {"nature", "🦋", "طبيعة وكيوت",
             split("🦋 🐱 🐶 🦊 🦁 🐯 🐼 🐨 🐰 🦄 🦅 🦉 🕊️ 🦢 🐬 🐙 🌸 🌺 🌻 🌼 🌷 🌹 🪷 "
                   "🌿 "
                   "🍀 🌈 "
                   "🌊 ❄️ 🔥 🌙 ⭐ 💫")},
        };
    }();
    // clang-format on
    return categories;
}

QStringList recentEmojis()
{
    // Sorts a local list of the counts. The sort has to be stable for ties to keep the table's
    // order: counts a 2, b 5, c 2 come out as b, a, c.
    QList<QPair<QString, int>> entries = tilmoEmojiCounts().entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList out;
    for (const auto &e : entries) {
        if (out.size() == kRecentCount)
            break;
        out << e.first;
    }
    return out;
}

QStringList emojisOf(const QString &key)
{
    // Answered before the table is searched, because the table's own "recent" entry has an empty
    // list.
    if (key == QLatin1String("recent"))
        return recentEmojis();
    for (const EmojiCategory &c : emojiCategories())
        if (key == QLatin1String(c.key))
            return c.emojis;
    return {};
}

void pickEmoji(RoomViewState &view, const QString &emoji)
{
    // The emoji goes to the end of the whole text, wherever the field's caret stands, since the
    // view's text is what gets changed and not the field.
    view.setComposerText(view.composerText() + emoji);
    tilmoEmojiCounts().add(emoji);
}

namespace {
void drawEmoji(QPainter &p, const QRectF &box, const QString &emoji, qreal size)
{
    // The same glyph is drawn twice: first two pixels lower in black at alpha 0xAA as a shadow,
    // then in place on top of it. The other order would lay the shadow over the emoji.
    p.setFont(ui::cairo(kGlyphShare * size));
    p.setPen(QColor(0, 0, 0, 0xAA));
    p.drawText(box.translated(0, 2), Qt::AlignCenter, emoji);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, emoji);
}

// The grid of one category, painted; a tap on a cell picks its emoji.
class EmojiGrid : public QWidget
{
public:
    explicit EmojiGrid(std::function<void(const QString &)> picked, QWidget *parent = nullptr)
        : QWidget(parent)
        , picked_(std::move(picked))
    {
        setObjectName(QStringLiteral("emojiGrid"));
        // Without tracking, move events arrive only while a button is held, and the hover fill
        // would not follow the pointer.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        // It paints the sheet's own background: a see-through child of the scroll area lets
        // the room beneath show through the grid.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The height follows the number of emoji, which is what makes the scroll area scroll. hover_
    // is left as it is: an index past the end of a shorter list matches no cell when painting.
    void setEmojis(QStringList emojis)
    {
        emojis_ = std::move(emojis);
        setFixedHeight(heightFor(width()));
        update();
    }
    const QStringList &emojis() const { return emojis_; }
    // Whole-pixel cell side: at a width of 452 the seven gaps take 42, and 410 / 8 gives 51, with
    // 2 pixels left over. cellRect() counts from the right, so the rest ends up at the left edge.
    int cell() const { return (width() - (kColumns - 1) * kCellGap) / kColumns; }
    // Index 0 is the top right cell. At a width of 452, index 9 is column 1 of row 1: x = 452 - 2
    // * 51 - 6 = 344 and y = 51 + 6 = 57.
    QRect cellRect(int i) const
    {
        const int c = cell();
        const int col = i % kColumns;
        const int x = width() - (col + 1) * c - col * kCellGap; // right to left
        return QRect(x, (i / kColumns) * (c + kCellGap), c, c);
    }
    // Rows are rounded up and the last one has no gap below it: 32 emoji at a width of 452 make 4
    // rows, 4 * 57 - 6 = 222. An empty list would give -6, so the result is held at 0.
    int heightFor(int w) const
    {
        const int c = (w - (kColumns - 1) * kCellGap) / kColumns;
        const int rows = (int(emojis_.size()) + kColumns - 1) / kColumns;
        return std::max(0, rows * (c + kCellGap) - kCellGap);
    }

protected:
    // A new width changes the cell size and so the height. Setting the height sends another
    // resize, which works out the same height and ends there.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(heightFor(width())); }
    // The shade keeps to the viewport, not to the scrolled content: a scroll repaints it all.
    void moveEvent(QMoveEvent *) override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        // The widget is marked as painting itself fully, so the whole rectangle is filled before
        // anything else; pixels left out would keep old content.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor::fromRgba(kPanel));
        // The viewport's rectangle in the grid's own coordinates: scrolled down by 100, pos().y()
        // is -100 and the shade starts at y = 100, so its rounded corners stay in place.
        const QRect shade = parentWidget() ? QRect(-pos(), parentWidget()->size()) : rect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kGridFill));
        p.drawRoundedRect(shade, kGridRadius, kGridRadius);
        for (int i = 0; i < emojis_.size(); ++i) {
            const QRect r = cellRect(i);
            if (i == hover_) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor::fromRgba(kHoverFill));
                p.drawRoundedRect(r, 10, 10);
            }
            drawEmoji(p, r, emojis_[i], kGridEmoji);
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // Moves within one cell change nothing, so the grid is repainted only when the pointer
        // enters another cell or a gap.
        const int h = indexAt(e->position().toPoint());
        if (h != hover_) {
            hover_ = h;
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        hover_ = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The cell under the release counts. A release in a gap or below the last emoji gives -1
        // and picks nothing.
        const int i = indexAt(e->position().toPoint());
        if (i >= 0)
            picked_(emojis_[i]);
    }

private:
    int indexAt(QPoint pos) const
    {
        for (int i = 0; i < emojis_.size(); ++i)
            if (cellRect(i).contains(pos))
                return i;
        return -1;
    }
    std::function<void(const QString &)> picked_;
    QStringList emojis_;
    int hover_ = -1;
};

class EmojiTab : public QToolButton
{
public:
    EmojiTab(const EmojiCategory &c, QWidget *parent)
        : QToolButton(parent)
        , tab_(QString::fromUtf8(c.tab))
    {
        setObjectName(QStringLiteral("emojiTab_%1").arg(QLatin1String(c.key)));
        setFixedSize(kTabWidth, kTabHeight);
        setToolTip(QString::fromUtf8(c.label));
        setCheckable(true);
        // Auto-exclusive buttons with the same parent form one group, so checking a tab by a click
        // unchecks the one before it.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QLinearGradient fill(0, 0, width(), height());
            fill.setColorAt(0, QColor::fromRgba(kTabFrom));
            fill.setColorAt(1, QColor::fromRgba(kTabTo));
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(rect(), kTabRadius, kTabRadius);
        }
        // Leaves a square for the clock icon: 44 by 40 less the insets is 24 by 24. An emoji tab
        // is centred in the full rectangle instead.
        const QRectF box = QRectF(rect()).adjusted(10, 8, -10, -8);
        if (tab_.isEmpty())
            ui::drawIcon(p, box, QStringLiteral("schedule"),
                         QColor::fromRgba(isChecked() ? kClockOn : kClockOff),
                         ui::IconStyle::Filled);
        else
            drawEmoji(p, rect(), tab_, kTabEmoji);
    }

private:
    QString tab_;
};

class EmojiSheet : public QFrame
{
public:
    EmojiSheet(RoomViewState *view, QWidget *parent = nullptr)
        : QFrame(parent)
        , view_(view)
    {
        setObjectName(QStringLiteral("emojiSheet"));
        setLayoutDirection(Qt::RightToLeft);
        setFixedWidth(kWidth);
        // The style string takes six hex digits, so the alpha byte is masked off; padding with
        // zeros keeps a colour with a small red part six digits long.
        setStyleSheet(QStringLiteral("#emojiSheet{background:#%1;border:1px solid #%2;"
                                     "border-radius:20px;}")
                          .arg(kPanel & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                          .arg(kEdge & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPad, kPad, kPad, kPad);
        column->setSpacing(kGap);
        auto *top = new QHBoxLayout;
        top->setSpacing(2);
        for (const EmojiCategory &c : emojiCategories()) {
            auto *tab = new EmojiTab(c, this);
            const QString key = QString::fromLatin1(c.key);
            connect(tab, &QToolButton::clicked, this, [this, key] { select(key); });
            tabs_.append({key, tab});
            top->addWidget(tab);
        }
        top->addStretch(1);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("emojiSheetClose"));
        close->setToolTip(QString::fromUtf8(kClose));
        close->setIcon(QIcon(ui::iconPixmap(QStringLiteral("close"), 20, Qt::white)));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
        top->addWidget(close);
        column->addLayout(top);
        auto *scroll = new QScrollArea(this);
        scroll->setFixedHeight(kGridHeight);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Here all eight digits are kept, which Qt reads with the alpha first, so the shade stays
        // see-through.
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#%1;border-radius:%2px;}")
                                  .arg(kGridFill, 8, 16, QLatin1Char('0'))
                                  .arg(kGridRadius));
        // The pick comes before the new list for two reasons: the count must already include it
        // when recentEmojis() runs, and e refers into the grid's current list, which setEmojis()
        // replaces. A view that is gone makes the pick a no-op.
        grid_ = new EmojiGrid([this](const QString &e) {
            if (view_)
                pickEmoji(*view_, e);
            // The most-used tab shows the new order at once.
            if (selected_ == QLatin1String("recent"))
                grid_->setEmojis(recentEmojis());
        });
        // The grid was created without a parent; the scroll area takes ownership of it here.
        scroll->setWidget(grid_);
        scroll->viewport()->setAutoFillBackground(false);
        column->addWidget(scroll);
        // Comes last because select() uses both the tabs and the grid.
        select(QStringLiteral("recent"));
    }
    void select(const QString &key)
    {
        selected_ = key;
        // A click has already checked its tab. The loop marks it too when select() is called
        // directly, as the constructor does.
        for (const auto &[k, tab] : tabs_)
            tab->setChecked(k == key);
        grid_->setEmojis(emojisOf(key));
    }

private:
    QPointer<RoomViewState> view_;
    QList<std::pair<QString, QToolButton *>> tabs_;
    EmojiGrid *grid_;
    QString selected_;
};
} // namespace

void openEmojiSheet(RoomViewState *view, QWidget *context)
{
    // With no context, or no overlay found for it, nothing is opened and no sheet is created.
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay)
        return;
    ui::OverlayOptions options;
    // An overlay 649 wide gets the margin of 12, one 650 wide the margin of 24.
    options.margin = overlay->width() < kNarrowWindow ? kNarrowMargin : kMargin;
    overlay->open(new EmojiSheet(view), options);
}

} // namespace tilmo
