#pragma once

#include "platform/ui/dialog_frame.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

class QLabel;
class QSlider;

namespace tilmo {
class RoomIconButton;
}

// The painted pieces the room's two music players share: the desktop card and the music
// sheet of the standard layout, and the song adder's dialogs.
namespace tilmo {

// The volume as the players show it: the whole percentage and "%".
QString musicVolumeLabel(double volume);

// The round play and pause button: a violet disc with a gold rim and a soft glow.
class MusicPlayButton : public QAbstractButton
{
    Q_OBJECT
public:
    MusicPlayButton(int diameter, QColor glow, QWidget *parent = nullptr);
    void setPlaying(bool playing);
    // The icon it shows: "pause" while the music plays, else "play_arrow".
    QString iconName() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int diameter_;
    QColor glow_;
    bool playing_ = false;
};

// The transport row, evenly spread: shuffle, previous, play and pause, next, repeat. Shuffle is
// cyan and repeat gold while on, both dim while off.
class MusicTransport : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        int playDiameter;
        QColor playGlow;
        bool tooltips;
    };
    explicit MusicTransport(Look look, QWidget *parent = nullptr);
    void setState(bool shuffle, bool repeat, bool playing);

    RoomIconButton *shuffleButton() const { return shuffle_; }
    RoomIconButton *previousButton() const { return previous_; }
    MusicPlayButton *playButton() const { return play_; }
    RoomIconButton *nextButton() const { return next_; }
    RoomIconButton *repeatButton() const { return repeat_; }

private:
    RoomIconButton *shuffle_;
    RoomIconButton *previous_;
    MusicPlayButton *play_;
    RoomIconButton *next_;
    RoomIconButton *repeat_;
};

// A switch chip of the players: an icon and a text on a tinted pill, with a stronger edge
// while selected.
class MusicChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MusicChip(QWidget *parent = nullptr);
    void setLook(const QString &icon, const QString &text, QColor tint, bool selected);
    QString iconName() const { return icon_; }
    QColor tint() const { return tint_; }
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString icon_;
    QColor tint_;
    bool selected_ = false;
};

// An icon and a text on a pill: the card's gold pills and the sheet's filled add button.
class MusicPill : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { Gold, Filled };
    MusicPill(Look look, const QString &icon, const QString &text, QWidget *parent = nullptr);
    QString iconName() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look look_;
    QString icon_;
};

// Lays its children out in centred rows, wrapping when they do not fit side by side.
class MusicWrapRow : public QWidget
{
    Q_OBJECT
public:
    explicit MusicWrapRow(int gap, QWidget *parent = nullptr);
    void addWidget(QWidget *child);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Places the visible children for a width; returns the height they take.
    int arrange(int width, bool apply) const;
    int gap_;
    QList<QWidget *> children_;
};

// The playlist rows: one title per entry with a leading equaliser (the current entry while
// the music plays) or note, gold for the current entry and pink for the others. One painted
// widget however long the list is.
class MusicTrackList : public QWidget
{
    Q_OBJECT
public:
    MusicTrackList(int rowHeight, qreal fontSize, QWidget *parent = nullptr);
    void setTracks(const QStringList &titles, int current, bool playing);
    int count() const { return int(titles_.size()); }
    QString titleAt(int row) const { return titles_.value(row); }
    QString iconAt(int row) const;
    QColor colorAt(int row) const;
    QRect rowRect(int row) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void trackChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int rowAt(QPoint pos) const;
    int rowHeight_;
    qreal fontSize_;
    QStringList titles_;
    int current_ = 0;
    bool playing_ = false;
    int hover_ = -1;
};

// The volume row: a speaker icon, a slider over 0 … 1 and the whole percentage.
class MusicVolumeRow : public QWidget
{
    Q_OBJECT
public:
    // The percentage in the players' gold or in plain white.
    enum class Percent { Plain, Gold };
    explicit MusicVolumeRow(Percent percent, QWidget *parent = nullptr);
    // Shows a volume without reporting it back.
    void setVolume(double volume);
    QSlider *slider() const { return slider_; }
    QString percentText() const;

Q_SIGNALS:
    void volumeChosen(double volume);

private:
    QSlider *slider_;
    QLabel *percent_;
};

// The rounded square with a headphones icon beside the now-playing title.
class MusicArtTile : public QWidget
{
    Q_OBJECT
public:
    MusicArtTile(int size, QColor from, QColor to, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor from_;
    QColor to_;
};

// The frame of the song adder's dialogs and the playlist: the shared dialog frame as a deep
// violet box with a thin edge in the given colour.
ui::DialogFrame *musicDialogFrame(QColor edge, QWidget *parent = nullptr);

} // namespace tilmo
