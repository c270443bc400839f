#include "admin/admin_kit.h"

#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <utility>

namespace tilmo::admin {

namespace kitstyle {
constexpr quint32 kCardEdge = 0x55A855F7;
constexpr qreal kCardEdgeWidth = 1.2;
constexpr qreal kCardRadius = 18;
constexpr quint32 kCardStart = 0xDD180C36;
constexpr quint32 kCardEnd = 0xDD0E0624;
constexpr int kCardPadding = 14;
constexpr int kCardTitleGap = 10;
constexpr qreal kTitleSize = 15;
constexpr qreal kSubtitleSize = 12;
constexpr qreal kDialogRadius = 20;
constexpr qreal kDialogTitleSize = 17;
constexpr int kDialogPadding = 20;
constexpr quint32 kMessage = 0xB3FFFFFF; // white at 70 %
constexpr int kFieldRadius = 14;
constexpr qreal kFieldLabelSize = 12;
constexpr int kSwitchWidth = 44;
constexpr int kSwitchHeight = 24;
constexpr quint32 kSwitchOnTrack = 0x88FFD56B;
constexpr quint32 kSwitchOffTrack = 0xFF2A2F55;
constexpr quint32 kSwitchOffThumb = 0xFFB8B8C8;
constexpr int kIconButton = 34;
} // namespace kitstyle

using namespace kitstyle;

namespace {
struct RoleRow
{
    const char *code;
    quint32 color;
    const char *title;
    int weight;
};
// The room's rank titles and weights, with the panel's own colours.
constexpr RoleRow kRoleRows[] = {
    {"owner", 0xFFFFD700, "App Owner", 60},
    {"master", 0xFFFF9800, "Room Master", 50},
    {"male_master", 0xFFFF4D6D, "Velora Master", 40},
    {"female_master", 0xFFFF69B4, "Lady Master", 40},
    {"super_admin", 0xFF32E832, "Super Admin", 30},
    {"admin", 0xFF35D9FF, "Moderator", 20},
    {"visitor", 0xB3FFFFFF, "Visitor", 10},
};

const RoleRow *roleRow(const QString &code)
{
    for (const RoleRow &row : kRoleRows)
        if (code == QLatin1String(row.code))
            return &row;
    return nullptr;
}

QString colorCss(quint32 c)
{
    return ui::css(c);
}

QLabel *plainLabel(const QString &text, quint32 color, qreal size, int weight)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(ui::cairo(size, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colorCss(color)));
    return l;
}
} // namespace

std::optional<QColor> adminRoleColors(const QString &roleCode)
{
    if (const RoleRow *row = roleRow(roleCode))
        return ui::argb(row->color);
    return std::nullopt;
}

QColor adminRoleColor(const QString &roleCode, const QColor &fallback)
{
    return adminRoleColors(roleCode).value_or(fallback);
}

QString adminRoleTitle(const QString &roleCode)
{
    if (const RoleRow *row = roleRow(roleCode))
        return QString::fromLatin1(row->title);
    return roleCode;
}

int adminRoleWeight(const QString &roleCode)
{
    const RoleRow *row = roleRow(roleCode);
    return row ? row->weight : 0;
}

// ---- layout ---------------------------------------------------------------------------------

SectionCard::SectionCard(QWidget *child, const QString &title, const QString &subtitle,
                         QWidget *parent)
    : QFrame(parent)
    , title_(plainLabel(title, kit::kGold, kTitleSize, 800))
    , subtitle_(plainLabel(subtitle, kit::kDim, kSubtitleSize, 500))
{
    setObjectName(QStringLiteral("adminSectionCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(0);
    column->addWidget(title_);
    subtitle_->setVisible(!subtitle.isEmpty());
    column->addWidget(subtitle_);
    column->addSpacing(kCardTitleGap);
    if (child)
        column->addWidget(child);
}

void SectionCard::setTitle(const QString &title)
{
    title_->setText(title);
}

QString SectionCard::title() const
{
    return title_->text();
}

void SectionCard::setSubtitle(const QString &subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void SectionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, ui::argb(kCardStart));
    fill.setColorAt(1, ui::argb(kCardEnd));
    ui::PanelStyle style;
    style.fillBrush = fill;
    style.border = ui::argb(kCardEdge);
    style.borderWidth = kCardEdgeWidth;
    style.radius = kCardRadius;
    ui::paintPanel(p, box, style);
}

SectionCard *sectionCard(QWidget *child, const QString &title, const QString &subtitle)
{
    return new SectionCard(child, title, subtitle);
}

FitScroll::FitScroll(QWidget *parent, bool followWidth)
    : QScrollArea(parent)
    , followWidth_(followWidth)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                 "{ background: transparent; }"));
}

QSize FitScroll::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

bool FitScroll::hasHeightForWidth() const
{
    return followWidth_ && widget() && widget()->hasHeightForWidth();
}

int FitScroll::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return QScrollArea::heightForWidth(width);
    const int frame = 2 * frameWidth();
    return widget()->heightForWidth(width - frame) + frame;
}

bool FitScroll::viewportEvent(QEvent *event)
{
    // A scroll bar that appears after the first layout narrows the viewport; the fields
    // follow it instead of running under the bar.
    if (event->type() == QEvent::Resize && widget())
        widget()->setMaximumWidth(viewport()->width());
    return QScrollArea::viewportEvent(event);
}

TabPage::TabPage(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's gradient shows through the page.
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"
                                 "QWidget#adminTabPageBody{background:transparent;}"));
    viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("adminTabPageBody"));
    body->setAutoFillBackground(false);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(kit::kTabPadding, kit::kTabPadding, kit::kTabPadding,
                                kit::kTabPadding);
    column_->setSpacing(kit::kCardGap);
    column_->addStretch(1);
    setWidget(body);
}

void TabPage::addCard(QWidget *card)
{
    // Before the closing stretch.
    column_->insertWidget(column_->count() - 1, card);
}

FlowLayout::FlowLayout(int gap, QWidget *parent)
    : QLayout(parent)
    , gap_(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const bool rtl = parentWidget() && ui::isRtl(parentWidget());
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize size =
            item->sizeHint().boundedTo(QSize(std::max(rect.width(), 1), QWIDGETSIZE_MAX));
        if (x > 0 && x + size.width() > rect.width()) {
            x = 0;
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply) {
            const int left = rtl ? rect.right() + 1 - x - size.width() : rect.left() + x;
            item->setGeometry(QRect(QPoint(left, rect.top() + y), size));
        }
        x += size.width() + gap_;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

FlowBox::FlowBox(int gap, QWidget *parent)
    : QWidget(parent)
    , flow_(new FlowLayout(gap, this))
{
}

void FlowBox::addItem(QWidget *item)
{
    flow_->addWidget(item);
}

void FlowBox::clear()
{
    clearLayout(flow_);
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the row may hold the button whose click is being handled.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// ---- controls -------------------------------------------------------------------------------

AdminSwitch::AdminSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A click gives no focus: disabling a focused control while busy would move the focus
    // on and scroll the tab to wherever it lands.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT changeRequested(!on_); });
}

void AdminSwitch::setOn(bool on)
{
    if (on_ == on)
        return;
    on_ = on;
    update();
}

QSize AdminSwitch::sizeHint() const
{
    return QSize(kSwitchWidth, kSwitchHeight);
}

void AdminSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF track = QRectF(0, (height() - kSwitchHeight) / 2.0, kSwitchWidth, kSwitchHeight)
                             .adjusted(1, 3, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::argb(on_ ? kSwitchOnTrack : kSwitchOffTrack));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The thumb sits at the trailing end when on, mirrored in right-to-left screens.
    const bool rtl = ui::isRtl(this);
    const qreal d = kSwitchHeight - 4;
    const bool atRight = on_ != rtl;
    const QRectF thumb(atRight ? kSwitchWidth - d - 2 : 2, (height() - d) / 2.0, d, d);
    p.setBrush(ui::argb(on_ ? kit::kGold : kSwitchOffThumb));
    p.drawEllipse(thumb);
}

QPushButton *adminButton(const QString &text, ButtonLook look, const QColor &color, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setFont(ui::cairo(13, 700));
    QString fg;
    QString bg = QStringLiteral("transparent");
    QString border = QStringLiteral("none");
    switch (look) {
    case ButtonLook::Gold:
        fg = colorCss(kit::kOnGoldButton);
        bg = colorCss(kit::kGoldButton);
        break;
    case ButtonLook::Danger:
        fg = colorCss(0xFFFFFFFF);
        bg = colorCss(kit::kRed);
        break;
    case ButtonLook::Outlined:
        fg = ui::css(color.isValid() ? color : ui::argb(kit::kGold));
        border = QStringLiteral("1px solid ") + fg;
        break;
    case ButtonLook::DangerOutline:
        fg = colorCss(kit::kRed);
        border = QStringLiteral("1px solid ") + fg;
        break;
    case ButtonLook::Text:
        fg = ui::css(color.isValid() ? color : ui::argb(kit::kGold));
        break;
    }
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:%3;"
                                    "border-radius:12px;padding:8px 14px;text-align:center;}"
                                    "QPushButton:hover{background:%4;}"
                                    "QPushButton:disabled{color:rgba(255,255,255,70);%5}")
                         .arg(fg, bg, border,
                              look == ButtonLook::Gold || look == ButtonLook::Danger
                                  ? bg
                                  : QStringLiteral("rgba(255,255,255,20)"),
                              look == ButtonLook::Gold || look == ButtonLook::Danger
                                  ? QStringLiteral("background:rgba(255,255,255,30);")
                                  : QString()));
    return b;
}

void setButtonIcon(QPushButton *button, const QString &iconName, const QColor &color, int size)
{
    const qreal dpr = button->devicePixelRatioF();
    QIcon icon(ui::iconPixmap(iconName, size, color, dpr));
    icon.addPixmap(ui::iconPixmap(iconName, size, ui::withAlpha(color, 0.3), dpr), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
}

QPushButton *adminIconButton(const QString &iconName, const QColor &color, const QString &tooltip,
                             QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setFixedSize(kIconButton, kIconButton);
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;"
                                    "border-radius:%1px;}"
                                    "QPushButton:hover{background:rgba(255,255,255,24);}")
                         .arg(kIconButton / 2));
    setButtonIcon(b, iconName, color, 20);
    return b;
}

AdminTextField::AdminTextField(const QString &label, Options options, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!label.isEmpty())
        column->addWidget(plainLabel(label, kit::kGoldPale, kFieldLabelSize, 600));
    const QString fieldCss = QStringLiteral("background:%1;color:white;border:1px solid %2;"
                                            "border-radius:%3px;padding:8px 10px;")
                                 .arg(colorCss(kit::kFieldFill), colorCss(0x33FFD56B))
                                 .arg(kFieldRadius);
    if (options.obscure || options.maxLines <= 1) {
        line_ = new QLineEdit(options.initial, this);
        line_->setFont(ui::cairo(14, 500));
        line_->setStyleSheet(QStringLiteral("QLineEdit{") + fieldCss + QLatin1Char('}'));
        line_->setPlaceholderText(options.hint);
        // Numbers and Latin text too start at the panel's reading edge.
        line_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        if (options.obscure)
            line_->setEchoMode(QLineEdit::Password);
        if (options.digitsOnly)
            line_->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(line_, &QLineEdit::textEdited, this, &AdminTextField::textEdited);
        column->addWidget(line_);
    } else {
        multi_ = new QPlainTextEdit(this);
        // Paragraphs start at the reading edge of the right-to-left panel, as the one-line
        // fields do.
        QTextOption paragraph = multi_->document()->defaultTextOption();
        paragraph.setTextDirection(Qt::RightToLeft);
        paragraph.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        multi_->document()->setDefaultTextOption(paragraph);
        multi_->setPlainText(options.initial);
        multi_->setFont(ui::cairo(14, 500));
        multi_->setStyleSheet(QStringLiteral("QPlainTextEdit{") + fieldCss + QLatin1Char('}'));
        multi_->setPlaceholderText(options.hint);
        const int line = multi_->fontMetrics().lineSpacing();
        multi_->setFixedHeight(line * options.maxLines + 24);
        connect(multi_, &QPlainTextEdit::textChanged, this,
                [this] { Q_EMIT textEdited(multi_->toPlainText()); });
        column->addWidget(multi_);
    }
}

AdminTextField::~AdminTextField()
{
    // A hidden text leaves nothing behind in the editor's buffers.
    if (line_ && line_->echoMode() == QLineEdit::Password)
        line_->clear();
}

QString AdminTextField::text() const
{
    return line_ ? line_->text() : multi_->toPlainText();
}

void AdminTextField::setText(const QString &text)
{
    if (line_)
        line_->setText(text);
    else
        multi_->setPlainText(text);
}

QWidget *AdminTextField::editor() const
{
    return line_ ? static_cast<QWidget *>(line_) : static_cast<QWidget *>(multi_);
}

// ---- dialogs --------------------------------------------------------------------------------

namespace {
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
    auto *body = new QWidget(scroll_);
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

QCoro::Task<> confirmAction(QWidget *context, QString title, QString message,
                            std::function<void()> onConfirm)
{
    auto *dialog = new AdminDialog(title, kit::kDialogRedEdge, kit::kRed);
    dialog->setObjectName(QStringLiteral("adminConfirmDialog"));
    dialog->content()->addWidget(plainLabel(message, kMessage, 14, 500));
    dialog->addCancel();
    QPushButton *ok = dialog->addAction(QString::fromUtf8(kit::kConfirm), ButtonLook::Danger);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, onConfirm] {
        const auto confirmed = onConfirm; // the dialog and this slot go with the close
        dialog->close();
        if (confirmed)
            confirmed();
    });
    co_await dialog->showOver(context);
}

QCoro::Task<> openTextEditDialog(QWidget *context, QString fieldLabel,
                                 std::function<void(const QString &)> onSave, QString title,
                                 TextEditOptions options)
{
    auto *dialog = new AdminDialog(title, kit::kDialogGoldEdge, kit::kGold);
    dialog->setObjectName(QStringLiteral("adminTextEditDialog"));
    AdminTextField::Options fieldOptions;
    fieldOptions.initial = options.initial;
    fieldOptions.maxLines = options.obscure ? 1 : std::max(1, options.maxLines);
    fieldOptions.obscure = options.obscure;
    auto *field = new AdminTextField(fieldLabel, fieldOptions);
    dialog->content()->addWidget(field);
    dialog->addCancel();
    QPushButton *save = dialog->addAction(QString::fromUtf8(kit::kSave), ButtonLook::Gold);
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, field, onSave] {
        const QString text = field->text();
        const auto saved = onSave;
        dialog->close();
        if (saved)
            saved(text);
    });
    field->editor()->setFocus();
    co_await dialog->showOver(context);
}

QWidget *topDialog(QWidget *context)
{
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    return overlay ? overlay->topEntry() : nullptr;
}

} // namespace tilmo::admin
