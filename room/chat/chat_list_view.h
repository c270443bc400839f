#pragma once

#include "room/chat/chat_row_delegate.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

namespace tilmo {

namespace ui {
class AnimationController;
class LongPress;
} // namespace ui

class ChatRowModel;

// A chat list: the rows of a ChatRowModel painted by a ChatRowDelegate, one painted element
// per row (no widget per message). Row heights are kept per row. A text row gets a height
// guessed from its length when it comes in or the width changes, and is laid out and measured
// only once it comes into view; what is on screen stays where it is while the rows above it
// get their real heights. Animated emoji run on the frame clock only while one is in view.
class ChatListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    ChatListView(ChatRowModel *model, ChatRowDelegate *delegate, QWidget *parent = nullptr);
    ~ChatListView() override;

    ChatRowModel *model() const { return model_; }
    ChatRowDelegate *delegate() const { return delegate_; }
    // New colours, presence or text size for the rows.
    void setRowContext(ChatRowContext context);
    // The chat changed with the same context: quoted messages are looked up again.
    void chatChanged();
    // Rows may be swiped towards the end to answer them.
    void setSwipeToReply(bool on) { swipe_ = on; }
    // Keeps `pixels` under the rows free for what lies over the list's bottom (the reaction
    // tray): the newest row ends above it. A list at its end stays there.
    void setBottomReserve(int pixels);

    // How far the newest row stands below the visible part; nothing before the first layout.
    std::optional<double> distanceFromEnd() const;
    void scrollToEnd();
    // The row under a point of the viewport, -1 for none.
    int rowAt(QPoint viewportPos) const;
    QRect rowRect(int row) const; // viewport coordinates
    int contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }
    // Rows whose height is still a guess (never in view at this width).
    int guessedRows() const;
    // Whether the emoji clock runs (an emoji row is in view and the list is shown).
    bool animating() const;
    // Forgets the rows as painted: the next paint draws every row in view afresh, as a whole
    // repaint of a list that kept nothing.
    void dropPaintedRows();

Q_SIGNALS:
    void rowTapped(int row, tilmo::ChatHit hit, QPoint globalPos);
    // A right click or a long press on a row.
    void rowMenuRequested(int row, QPoint globalPos);
    // A right click where no row is.
    void areaMenuRequested(QPoint globalPos);
    void rowSwiped(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // Marks rows in `rect` (viewport coordinates) to be drawn again, and repaints them.
    void repaintRows(const QRect &rect);
    void repaintAllRows();
    // Brings the painted rows up to date with the scroll position and what changed; false at a
    // pixel ratio that is not whole, where the rows are painted straight on the screen.
    bool updatePaintedRows(qint64 now);
    // The line of the painted rows that shows at device line `deviceY` of the view.
    int ringLine(int deviceY) const;
    // Blends the painted rows into what `p` paints on, in `region`.
    void paintKept(QPainter &p, const QRegion &region);
    // The row painted apart, on top: the one being swiped.
    bool paintedApart(int row) const { return swiping_ && row == pressRow_; }
    void measureAll();
    // Exact heights for rows that need no text layout, guesses for the others.
    void estimate(int first, int last);
    void measure(int first, int last);
    // Measures the guessed rows in view, keeping the rows already measured where they are on
    // screen (or the end at the bottom when the view was there).
    void measureInView();
    void rebuildTops(int from);
    // Moves the scroll position from `from` by what was put in or taken out above the view
    // (`delta`), with the range for the rows as they are now.
    void keepScreen(int from, int delta);
    void updateRange();
    void repaintChangedQuotes();
    void onInserted(int first, int last);
    void onAboutToRemove(int first, int last);
    void onRemoved(int first, int last);
    void onPictureSettled(const QString &url);
    void updateEmojiClock();
    // Once the list has been still for a moment, layouts of rows far from the view go: a
    // reload measures every row, and a flood passes thousands through.
    void trimLater();
    void trimCaches();
    int layoutWidth() const;

    ChatRowModel *model_;
    ChatRowDelegate *delegate_;
    std::vector<int> heights_;
    std::vector<char> exact_; // whether heights_[i] is measured rather than guessed
    bool measuringInView_ = false;
    bool keepingScreen_ = false;
    std::vector<int> tops_{0}; // tops_[i]: top of row i; tops_.back(): the whole height
    int measuredWidth_ = -1;
    int removedAbove_ = 0;
    bool swipe_ = false;
    bool visibleEmoji_ = false;
    ui::AnimationController *emojiClock_;
    QElapsedTimer frameClock_;
    ui::LongPress *longPress_;
    // The press being tracked: row, start, and how far a swipe has moved it.
    int pressRow_ = -1;
    QPoint pressPos_;
    bool swiping_ = false;
    qreal swipeOffset_ = 0;
    ui::AnimationController *springBack_;
    QTimer *trimTimer_;
    // The still parts of the rows in view as last painted: one picture of the view's size in
    // device pixels, used as a ring (ringTop_ is its line at the top of the view, so a scroll
    // only turns it and draws what came into view), with the inked span of each of its lines,
    // the only part of a line that holds what it shows and that a repaint blends. The emoji
    // and the pictures still loading go over it.
    QImage painted_;
    std::vector<std::pair<int, int>> paintedInk_; // device columns [first, last) a line inks
    int ringTop_ = 0;
    int paintedTop_ = 0;   // the scroll position it shows
    QRegion paintedStale_; // viewport coordinates: to be drawn again before it shows
};

} // namespace tilmo
