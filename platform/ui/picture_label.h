#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace tilmo::ui {

// A label that lays out and styles its text once per look and then repaints from a picture:
// banner lines float over animated content and repaint under every frame of it, and a styled,
// wrapped label costs far more to draw than to copy. The first paint of a new look draws as a
// plain label; the picture is made right after, outside that paint.
class PictureLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PictureLabel(QWidget *parent = nullptr);
    bool hasPicture() const { return !picture_.isNull() && pictureKey_ == lookKey(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // What the label draws under its text; the default draws nothing.
    virtual void paintGround(QPainter &) {}

private:
    QString lookKey() const;
    void makePicture();

    QPixmap picture_;
    QString pictureKey_;
    bool rendering_ = false;
    bool scheduled_ = false;
};

} // namespace tilmo::ui
