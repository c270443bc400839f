#pragma once

#include "platform/ui/palette.h"

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <vector>

namespace tilmo::ui {

class OverlayBarrier;

inline constexpr quint32 kDefaultBarrier = 0x8A000000;

struct OverlayOptions
{
    enum class Placement { Center, Bottom, Top, Anchored, Fill };
    Placement placement = Placement::Center;
    QColor barrier = argb(kDefaultBarrier);
    bool dismissible = true;
    // Anchored: the point (in the overlay's coordinates) the content hangs from.
    QPoint anchor;
    // Width cap for the content; 0 keeps its size hint (Bottom: the full width).
    int maxWidth = 0;
    // Margin kept free around centred content.
    int margin = 24;
    std::chrono::milliseconds enter{180};
};

// In-window layers over a barrier: dialogs, bottom sheets, popup menus. Each `show`
// completes with the result its entry is closed with (no value when dismissed).
class Overlay : public QWidget
{
    Q_OBJECT
public:
    explicit Overlay(QWidget *frame);
    ~Overlay() override;

    QCoro::Task<QVariant> show(QWidget *content, OverlayOptions options = {});
    void open(QWidget *content, OverlayOptions options = {});
    bool close(QWidget *content, const QVariant &result = {});
    // Closes the entry that holds `inside` (the content itself or a widget within it).
    static bool closeEntryOf(QWidget *inside, const QVariant &result = {});
    bool back();
    bool hasEntries() const;
    int entryCount() const;
    QWidget *topEntry() const;
    bool isOpen(const QWidget *content) const;

    // A transient message at the bottom of the window; no barrier, no focus change. Its look is
    // the application style sheet's (QLabel#snackBar, see styleRules).
    enum class SnackBarTone { Neutral, Error };
    void showSnackBar(const QString &text,
                      std::chrono::milliseconds duration = std::chrono::milliseconds(4000),
                      SnackBarTone tone = SnackBarTone::Neutral);
    QString lastSnackBarText() const { return lastSnackBar_; }

    static Overlay *of(const QWidget *w);
    // The overlay's and the shared sheets' rules of the application style sheet.
    static QString styleRules();

Q_SIGNALS:
    void entryClosed(QWidget *content, const QVariant &result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class OverlayBarrier;
    void layoutEntry(OverlayBarrier *entry);
    void updateVisibility();
    void finish(std::size_t index, const QVariant &result);
    void focusTop();
    void focusEntry(OverlayBarrier *entry);
    // The content of `entry` was deleted from outside while the entry was open.
    void contentGone(OverlayBarrier *entry, QWidget *content);
    std::vector<OverlayBarrier *> liveEntries() const;

    // Each entry is its barrier widget: it owns the content (a child), the options and the
    // entrance animation, so nothing of an entry outlives it. The list only points at them.
    std::vector<QPointer<OverlayBarrier>> entries_;
    QPointer<QWidget> snackBar_;
    QString lastSnackBar_;
};

} // namespace tilmo::ui
