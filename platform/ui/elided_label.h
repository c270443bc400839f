#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace tilmo::ui {

// A painted label that keeps to one line and cuts its text with an ellipsis at the end; the
// text starts at the reading edge whatever its own direction.
class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return text_; }
    void setLook(const QFont &font, const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QFont font_;
    QColor color_ = Qt::white;
};

} // namespace tilmo::ui
