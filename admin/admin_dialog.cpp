#include "admin/admin_dialog.h"

#include "admin/fit_scroll.h"
#include "platform/ui/overlay.h"
#include "platform/ui/panel_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tilmo::admin {

namespace {
constexpr qreal kDialogRadius = 20;
constexpr qreal kDialogTitleSize = 17;
constexpr int kDialogPadding = 20;
} // namespace

namespace {
// The fields' column. It never gets less than the height it asks for, so fields scroll rather
// than squeeze; the height it asks for is what its lines take at the width it has (a wrapped
// label's own wish is a guess that may be a line too many or too few).
class DialogBody : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        if (layout() && layout()->hasHeightForWidth() && width() > 0)
            hint.setHeight(layout()->totalHeightForWidth(width()));
        return hint;
    }
};

ui::PanelStyle dialogStyle(quint32 edge)
{
    ui::PanelStyle s;
    s.fill = ui::argb(kit::kDialogFill);
    s.border = ui::argb(edge);
    s.borderWidth = 1.2;
    s.radius = kDialogRadius;
    return s;
}
} // namespace

AdminDialog::AdminDialog(const QString &title, quint32 edge, quint32 titleColor, int width,
                         QWidget *parent)
    : ui::DialogFrame(dialogStyle(edge), parent)
    , title_(plainLabel(title, titleColor, kDialogTitleSize, 800))
{
    setLayoutDirection(Qt::RightToLeft);
    // The width it asks for; a narrower window gets a narrower dialog, never a cut one.
    setMaximumWidth(width);
    wantedWidth_ = width;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
    column->setSpacing(14);
    column->addWidget(title_);
    // The fields scroll between the fixed title and actions when the window is too short.
    scroll_ = new FitScroll(this, true);
    scroll_->setObjectName(QStringLiteral("adminDialogScroll"));
    auto *body = new DialogBody(scroll_);
    // Fields keep their height and scroll rather than squeeze.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    content_ = new QVBoxLayout(body);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(10);
    scroll_->setWidget(body);
    column->addWidget(scroll_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    actions_->addStretch(1);
    column->addLayout(actions_);
}

QSize AdminDialog::sizeHint() const
{
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wantedWidth_)
                                                : layout()->totalSizeHint().height();
    return QSize(wantedWidth_, h);
}

QSize AdminDialog::minimumSizeHint() const
{
    return QSize(0, 0);
}

void AdminDialog::refit()
{
    // The fields sit in the scroll's own widget: its layout learns of a shown field first.
    content_->invalidate();
    content_->activate();
    scroll_->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    const int w = width();
    int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w)
                                          : layout()->totalSizeHint().height();
    if (parentWidget())
        h = std::min(h, parentWidget()->height());
    const QPoint centre = geometry().center();
    setGeometry(centre.x() - w / 2, std::max(0, centre.y() - h / 2), w, h);
}

void AdminDialog::setTitle(const QString &title)
{
    title_->setText(title);
}

QPushButton *AdminDialog::addCancel(const QString &text)
{
    QPushButton *b = addAction(text, ButtonLook::Text);
    connect(b, &QPushButton::clicked, this, &AdminDialog::close);
    return b;
}

QPushButton *AdminDialog::addAction(const QString &text, ButtonLook look)
{
    // Actions line up at the trailing end (the left in right to left).
    QPushButton *b = adminButton(text, look, ui::argb(kit::kGoldPale));
    actions_->addWidget(b);
    return b;
}

QCoro::Task<> AdminDialog::showOver(QWidget *context)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay) {
        deleteLater();
        co_return;
    }
    co_await overlay->show(this);
}

void AdminDialog::close()
{
    ui::Overlay::closeEntryOf(this);
}

QWidget *topDialog(QWidget *context)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    return overlay ? overlay->topEntry() : nullptr;
}

} // namespace tilmo::admin
