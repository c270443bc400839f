/*
 * Shows the administration panel as a box over a barrier: a header, a place for banners, a choice
 * of tabs and the chosen tab's body. Clicks on a tab or on refresh go to AdminPanelState; its
 * changed signal runs refresh(), which reads the state again and brings the widgets in line.
 * Resizing takes the same path once placeBox() has set the box's size. Tab buttons and bodies are
 * rebuilt only when their key differs from the last one. Bodies already built wait hidden in
 * bodies_, so going back to a tab finds its widgets as they were.
 */
#include "admin/admin_panel.h"

#include "admin/accounts_tab.h"
#include "admin/admin_buttons.h"
#include "admin/admin_roles.h"
#include "admin/moderation_tab.h"
#include "admin/owner_tab.h"
#include "admin/room_tab.h"
#include "admin/vip_tab.h"
#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/panel_painter.h"
#include "platform/ui/rtl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tilmo::admin {

namespace panelstyle {
constexpr int kWideMargin = 24;
constexpr int kNarrowMargin = 8;
constexpr int kWideWidth = 1060;
constexpr int kWideHeight = 640;
constexpr qreal kNarrowHeight = 0.88;
constexpr qreal kRadius = 24;
constexpr quint32 kEdge = palette::kGoldSoft;
constexpr qreal kEdgeWidth = 1.6;
constexpr quint32 kTop = 0xF515082E;
constexpr quint32 kBottom = 0xF5090418;
constexpr quint32 kHeaderFallback = kit::kGold;
constexpr const char *kTitle = "لوحة التحكم الذكية";
constexpr const char *kRolePrefix = "رتبتك: ";
constexpr const char *kRefresh = "تحديث";
constexpr const char *kClose = "إغلاق";
constexpr quint32 kNoticeText = 0xFF69F0AE;
constexpr quint32 kNoticeFill = kit::tint(kit::kGreen, 0x33);
constexpr quint32 kErrorText = 0xFFFCA5A5;
constexpr quint32 kErrorFill = kit::tint(kit::kErrorRed, 0x44);
constexpr int kSideWidth = 205;
constexpr int kRoomColumn = 370;
constexpr quint32 kDivider = kit::kDivider;
constexpr quint32 kTabEdge = kit::kGold;
constexpr quint32 kTabSelectedText = kit::kGoldPale;
constexpr quint32 kTabText = kit::kSoft;
constexpr quint32 kTabSelectedFill = kit::kGoldHaze;
constexpr quint32 kTabEdgeOff = kit::kDivider;
// The strip's entries: the icon at the top, then two lines of label at 12 px (Cairo's lines are
// 22.5 px apart at that size).
constexpr int kStripHeight = 78;
// The icon is painted from y 6 to 28, so the label starts one pixel below it. In an entry 78 high,
// inset by 2, that leaves 29 to 76: 47 px, enough for two lines of 22.5.
constexpr int kStripLabelTop = 29;
constexpr qreal kStripLabelSize = 12;
constexpr qreal kStripLabelFloor = 8;
constexpr int kStripGap = 6;
constexpr int kSideRowHeight = 46;
constexpr int kSpinner = 36;
} // namespace panelstyle

using namespace panelstyle;

// The dialog's box: the gradient, the gold edge and the rounded corners.
class PanelBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of kEdgeWidth on each side, so that a stroke centred on this rectangle stays inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8);
        // Top right to bottom left.
        QLinearGradient fill(r.topRight(), r.bottomLeft());
        fill.setColorAt(0, ui::argb(kTop));
        fill.setColorAt(1, ui::argb(kBottom));
        ui::PanelStyle s;
        s.fillBrush = fill;
        s.border = ui::argb(kEdge);
        s.borderWidth = kEdgeWidth;
        s.radius = kRadius;
        ui::paintPanel(p, r, s);
    }
};

// One entry of the tab strip (icon above a label scaled to fit) or of the side column (icon
// beside the label).
class TabButton : public QAbstractButton
{
public:
    TabButton(AdminTab tab, bool side, QWidget *parent)
        : QAbstractButton(parent)
        , tab_(std::move(tab))
        , side_(side)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setCheckable(true);
        setText(tab_.label);
        setAccessibleName(tab_.label);
        if (side_)
            setFixedHeight(kSideRowHeight);
        else
            setFixedHeight(kStripHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const QString &key() const { return tab_.key; }
    // The strip's labels share one size, the largest at which every one of them fits in two
    // lines; a long label does not shrink alone.
    void setLabelPixelSize(qreal px)
    {
        // refresh() sets the size again each time; an unchanged one costs no repaint. Sizes move
        // in steps of 0.5, which a qreal holds exactly, so comparing with == is reliable.
        if (labelPx_ == px)
            return;
        labelPx_ = px;
        setProperty("labelPixelSize", px);
        update();
    }
    // Where a strip entry of `size` writes its label.
    static QRectF labelBox(const QSize &size)
    {
        // The same inset of 2 as in paintEvent(); the two must stay equal, or labels are measured
        // for another box than the one they are painted in. An entry 100 wide gives a label 88
        // wide.
        const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
        return QRectF(r.left() + 4, kStripLabelTop, r.width() - 8, r.bottom() - kStripLabelTop);
    }
    // The largest size, down to the floor, at which `label` fits `box` whole, every word on
    // a line of its own at most.
    static qreal fittedLabelSize(const QString &label, const QSizeF &box, bool selected)
    {
        // Tries 12, 11.5 and so on down to 8.5; the floor itself is returned unmeasured, so a
        // label that gets it may still not fit.
        for (qreal px = kStripLabelSize; px > kStripLabelFloor; px -= 0.5) {
            QFont f = ui::cairo(px, selected ? 800 : 600);
            const QFontMetricsF fm(f);
            // The height of 1000 is only room for the wrapped lines to run on; what they really
            // take comes back in `need`.
            const QRectF need = fm.boundingRect(QRectF(0, 0, box.width(), 1000),
                                                Qt::TextWordWrap | Qt::AlignHCenter, label);
            bool wordsFit = true;
            // Word wrap does not break inside a word, so one long word can stick out of the box
            // while the height still fits. Each word is therefore measured by itself.
            for (const QString &word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                wordsFit = wordsFit && fm.horizontalAdvance(word) <= box.width();
            if (wordsFit && need.height() <= box.height())
                return px;
        }
        return kStripLabelFloor;
    }
    // The constructor has already fixed the height, so height() is the final one here, before any
    // layout has run.
    QSize sizeHint() const override { return QSize(side_ ? kSideWidth : 80, height()); }
    QSize minimumSizeHint() const override { return QSize(side_ ? kSideWidth : 40, height()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        // For the tests: where the label goes.
        setProperty("labelBox", labelBox(size()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        ui::PanelStyle s;
        s.fill = on ? ui::argb(kTabSelectedFill) : QColor(Qt::transparent);
        s.border = ui::argb(on ? kTabEdge : kTabEdgeOff);
        s.borderWidth = on ? 1.4 : 1;
        s.radius = 12;
        ui::paintPanel(p, r, s);
        const QColor text = ui::argb(on ? kTabSelectedText : kTabText);
        const QColor icon = on ? ui::argb(kit::kGold) : text;
        QFont f = ui::cairo(side_ ? 14 : 12, on ? 800 : 600);
        if (side_) {
            const bool rtl = ui::isRtl(this);
            const QRectF iconBox(rtl ? r.right() - 34 : r.left() + 10, r.center().y() - 11, 22, 22);
            ui::drawIcon(p, iconBox, tab_.icon, icon);
            // The label gives up 50 px of the width. Right to left it ends at r.right() - 42, 8 px
            // before the icon; left to right it starts at r.left() + 42, 10 px after it.
            const QRectF label = rtl ? QRectF(r.left() + 8, r.top(), r.width() - 50, r.height())
                                     : QRectF(r.left() + 42, r.top(), r.width() - 50, r.height());
            p.setFont(f);
            p.setPen(text);
            p.drawText(label, ui::startAlignment(rtl),
                       QFontMetrics(f).elidedText(tab_.label, Qt::ElideRight, int(label.width())));
            return;
        }
        ui::drawIcon(p, QRectF(r.center().x() - 11, r.top() + 4, 22, 22), tab_.icon, icon);
        // The font was made at 12 px; the strip replaces that with the size shared by its labels.
        // The side column has returned above with its own 14 px, and elides instead of shrinking.
        ui::setPixelSizeF(f, labelPx_);
        p.setFont(f);
        p.setPen(text);
        p.drawText(labelBox(size()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   tab_.label);
    }

private:
    AdminTab tab_;
    bool side_;
    qreal labelPx_ = kStripLabelSize;
};

namespace {
// The progress indicator while the first load runs.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget *parent = nullptr)
        : QWidget(parent)
        , turn_(new ui::AnimationController(std::chrono::milliseconds(1000), this))
    {
        // The 4 px left around the arc hold the outer half of its 3.5 px pen, which would be
        // clipped at the widget's edge otherwise.
        setMinimumSize(kSpinner + 8, kSpinner + 8);
        connect(turn_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
        turn_->repeat();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(width() / 2.0 - kSpinner / 2.0, height() / 2.0 - kSpinner / 2.0, kSpinner,
                       kSpinner);
        p.setPen(QPen(ui::argb(kit::kGold), 3.5, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, and negative angles run clockwise: a value
        // of 0.25 gives -1440, a quarter turn clockwise. The span stays at 270 degrees, so the gap
        // turns with it.
        const int start = int(-turn_->value() * 360 * 16);
        p.drawArc(r, start, 270 * 16);
    }

private:
    ui::AnimationController *turn_;
};

QLabel *banner(quint32 text, quint32 fill)
{
    auto *l = new QLabel;
    // Notices and errors are shown as the characters they are; markup in them is not interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(ui::cairo(13, 700));
    l->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:12px;"
                                    "padding:8px 12px;}")
                         .arg(ui::css(text), ui::css(fill)));
    l->hide();
    return l;
}

QLabel *iconLabel(const QString &name, const QColor &color, int size)
{
    auto *l = new QLabel;
    l->setFixedSize(size + 4, size + 4);
    l->setAlignment(Qt::AlignCenter);
    // Rendered for the label's pixel ratio, so the icon stays sharp on scaled screens.
    l->setPixmap(ui::iconPixmap(name, size, color, l->devicePixelRatioF()));
    return l;
}

QPushButton *headerButton(const QString &icon, const QString &tooltip)
{
    return adminIconButton(icon, ui::argb(kit::kGoldPale), tooltip);
}
} // namespace

AdminPanel::AdminPanel(AdminPanelConfig config, QWidget *parent)
    : QWidget(parent)
    , state_(new AdminPanelState(std::move(config), this))
    , box_(new PanelBox(this))
{
    setObjectName(QStringLiteral("adminPanel"));
    setLayoutDirection(Qt::RightToLeft);
    // Tabs receive this context by reference and open their dialogs through it, so it is filled
    // before refresh() can build the first one.
    context_.host = this;

    auto *column = new QVBoxLayout(box_);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    roleIcon_ = iconLabel(QStringLiteral("admin_panel_settings"), ui::argb(kHeaderFallback), 30);
    header->addWidget(roleIcon_);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new QLabel(QString::fromUtf8(kTitle));
    title->setFont(ui::cairo(18, 900));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kGold)));
    titles->addWidget(title);
    roleLine_ = new QLabel;
    // refresh() colours the two halves of this line with spans, so whatever is put into it has to
    // be escaped.
    roleLine_->setTextFormat(Qt::RichText);
    roleLine_->setFont(ui::cairo(13, 600));
    titles->addWidget(roleLine_);
    header->addLayout(titles, 1);
    refresh_ = headerButton(QStringLiteral("refresh"), QString::fromUtf8(kRefresh));
    // A click cannot wait for the coroutine, so it is started and left to run; refresh() disables
    // the button while the state is busy.
    connect(refresh_, &QPushButton::clicked, this, [this] { detach(state_->load()); });
    header->addWidget(refresh_);
    QPushButton *close = headerButton(QStringLiteral("close"), QString::fromUtf8(kClose));
    connect(close, &QPushButton::clicked, this, [this] { ui::Overlay::closeEntryOf(this); });
    header->addWidget(close);
    column->addLayout(header);

    // The banners' place is kept while they are empty: a banner that appears does not push
    // the tab down under the pointer.
    auto *banners = new QWidget;
    banners->setObjectName(QStringLiteral("bannerSlot"));
    auto *bannerColumn = new QVBoxLayout(banners);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(6);
    notice_ = banner(kNoticeText, kNoticeFill);
    notice_->setObjectName(QStringLiteral("noticeBanner"));
    error_ = banner(kErrorText, kErrorFill);
    error_->setObjectName(QStringLiteral("errorBanner"));
    bannerColumn->addWidget(notice_);
    bannerColumn->addWidget(error_);
    bannerColumn->addStretch(1);
    // A sample line to measure one banner's height; refresh() replaces it below. The label must be
    // polished first, because the padding in its style sheet counts in the size hint. The slot
    // gets this as a minimum, so a wrapped text or both banners at once still make it taller.
    notice_->setText(QStringLiteral("✅"));
    notice_->ensurePolished();
    banners->setMinimumHeight(notice_->sizeHint().height());
    column->addWidget(banners);

    strip_ = new QWidget;
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(0, 0, 0, 0);
    stripRow_->setSpacing(kStripGap);
    column->addWidget(strip_);

    auto *main = new QHBoxLayout;
    main->setSpacing(10);
    side_ = new QWidget;
    side_->setFixedWidth(kSideWidth);
    sideColumn_ = new QVBoxLayout(side_);
    sideColumn_->setContentsMargins(0, 0, 0, 0);
    sideColumn_->setSpacing(6);
    // Keeps the entries at the top. It has to stay the last item: rebuildTabs() inserts the
    // buttons just before it.
    sideColumn_->addStretch(1);
    main->addWidget(side_);
    bodyHost_ = new QWidget;
    bodyRow_ = new QHBoxLayout(bodyHost_);
    bodyRow_->setContentsMargins(0, 0, 0, 0);
    bodyRow_->setSpacing(0);
    main->addWidget(bodyHost_, 1);
    column->addLayout(main, 1);

    // Connected before load() starts, so that no change it reports is missed.
    connect(state_, &AdminPanelState::changed, this, &AdminPanel::refresh);
    connect(state_, &AdminPanelState::initialCreateAccountDue, this, [this](const QString &nick) {
        // After the frame that shows the accounts tab; nothing once the panel is gone.
        QTimer::singleShot(0, this,
                           [this, nick] { openCreateAccountDialog(*state_, context_, nick); });
    });
    // Fills the header and the body from the state as it stands, so the panel is not empty until
    // the first reply.
    refresh();
    detach(state_->load());
}

AdminPanel::~AdminPanel()
{
    // The tabs read the state while they go; let them go first.
    delete box_;
    // refresh() takes a null box_ as the sign that the widgets it would update are gone.
    box_ = nullptr;
}

bool AdminPanel::wide() const
{
    // The whole window decides, not the panel's own width. window() gives the panel itself when it
    // has no parent.
    const QWidget *w = window();
    return (w ? w->width() : width()) >= kWideFrom;
}

QWidget *AdminPanel::box() const
{
    return box_;
}

void AdminPanel::placeBox()
{
    // In a wide window an area of 1400 by 900 gives a box of 1060 by 640 at (170, 130). In a
    // narrow one, 400 by 800 gives a width of 384 and a height of min(704, 784) = 704, at (8, 48).
    // An area smaller than its margins would give negative sizes, which are raised to 0.
    const QSize area = size();
    if (wide()) {
        const int w = std::min(kWideWidth, area.width() - 2 * kWideMargin);
        const int h = std::min(kWideHeight, area.height() - 2 * kWideMargin);
        box_->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, std::max(w, 0),
                          std::max(h, 0));
    } else {
        const int w = area.width() - 2 * kNarrowMargin;
        const int h = std::min(int(std::lround(area.height() * kNarrowHeight)),
                               area.height() - 2 * kNarrowMargin);
        box_->setGeometry(kNarrowMargin, (area.height() - h) / 2, std::max(w, 0), std::max(h, 0));
    }
}

void AdminPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before refresh(), because fitStripLabels() works from the box's width. refresh() is needed
    // here since a resize can cross the limit between the narrow and the wide form.
    placeBox();
    refresh();
}

void AdminPanel::mousePressEvent(QMouseEvent *event)
{
    // Outside the box is the barrier: a tap there closes the panel.
    if (!box_->geometry().contains(event->position().toPoint())) {
        ui::Overlay::closeEntryOf(this);
        return;
    }
    // Presses that the box's widgets leave unhandled climb up to the panel too, which is why the
    // position is tested above.
    QWidget::mousePressEvent(event);
}

void AdminPanel::refresh()
{
    if (!box_)
        return;
    const AdminPanelState &s = *state_;
    const QString role = s.myRole();
    const QColor roleColor = adminRoleColor(role, ui::argb(kHeaderFallback));
    roleIcon_->setPixmap(ui::iconPixmap(QStringLiteral("admin_panel_settings"), 30, roleColor,
                                        roleIcon_->devicePixelRatioF()));
    // The four-argument arg() fills all places in one pass, so a percent sign in the role's title
    // is not taken for another place.
    roleLine_->setText(QStringLiteral("<span style='color:%1'>%2</span>"
                                      "<span style='color:%3'>%4</span>")
                           .arg(ui::css(kit::kSoft), QString::fromUtf8(kRolePrefix),
                                roleColor.name(QColor::HexArgb),
                                adminRoleTitle(role).toHtmlEscaped()));
    refresh_->setEnabled(!s.busy());
    // Right to left whatever the text starts with; a server's text keeps its own order inside.
    notice_->setVisible(!s.notice().isEmpty());
    // The label is never empty because of the mark in front, so its visibility is taken from the
    // state's text and not from the label's.
    notice_->setText(bidi::rtlLine(QStringLiteral("✅ ") + s.notice()));
    error_->setVisible(!s.error().isEmpty());
    error_->setText(bidi::rtlArgs(QStringLiteral("⚠️ %1"), {s.error()}));

    const bool isWide = wide();
    // While loading, neither the strip nor the side column is shown, just the spinner in the body.
    strip_->setVisible(!isWide && !s.loading());
    side_->setVisible(isWide && !s.loading());
    // Comes before the two steps below: new buttons start unchecked and at the full label size.
    // setChecked() emits no clicked signal, so following the state here does not call setTab()
    // again.
    rebuildTabs();
    for (TabButton *b : tabButtons_)
        b->setChecked(b->key() == s.tab());
    fitStripLabels();
    rebuildBody();
}

void AdminPanel::fitStripLabels()
{
    // The side column elides its labels instead, and without tabs the division below would be by
    // zero.
    if (wide() || tabButtons_.isEmpty())
        return;
    // The strip's width inside the box, shared equally.
    const QMargins m = box_->layout()->contentsMargins();
    // Worked out from the box, since the buttons may not have been laid out yet after a resize or
    // a rebuild. A box 384 wide with four tabs has 352 px inside the margins, less 18 for the
    // gaps, so 83 for each entry and 71 for its label.
    const int each =
        (box_->width() - m.left() - m.right() - kStripGap * int(tabButtons_.size() - 1)) /
        int(tabButtons_.size());
    const QSizeF room = TabButton::labelBox(QSize(each, kStripHeight)).size();
    qreal px = kStripLabelSize;
    // Measured in the bolder weight of a selected entry, so that choosing another tab does not
    // change the shared size.
    for (TabButton *b : tabButtons_)
        px = std::min(px, TabButton::fittedLabelSize(b->text(), room, true));
    for (TabButton *b : tabButtons_)
        b->setLabelPixelSize(px);
}

void AdminPanel::rebuildTabs()
{
    QString key;
    const QList<AdminTab> tabs = state_->availableTabs();
    for (const AdminTab &t : tabs)
        key += t.key + QLatin1Char(',');
    // Two tabs a and b in the narrow form give "a,b,n". Only the tabs' keys, their order and the
    // width form count: a label that changes alone does not rebuild the buttons.
    key += wide() ? QLatin1String("w") : QLatin1String("n");
    if (key == tabsKey_)
        return;
    tabsKey_ = key;
    // The list is emptied first, so it holds no button on its way out. Deletion waits for the
    // event loop, because this may run inside the click of one of these buttons.
    for (TabButton *b : std::exchange(tabButtons_, {})) {
        b->hide();
        b->deleteLater();
    }
    const bool side = wide();
    for (const AdminTab &t : tabs) {
        auto *b = new TabButton(t, side, side ? side_ : strip_);
        // The key is copied into the handler; `t` belongs to a local list that ends with this
        // function.
        connect(b, &QAbstractButton::clicked, this, [this, k = t.key] { state_->setTab(k); });
        // In the column the new button goes in front of the closing stretch. In the strip each one
        // gets the same stretch factor, the equal share that fitStripLabels() counts on.
        if (side)
            sideColumn_->insertWidget(sideColumn_->count() - 1, b);
        else
            stripRow_->addWidget(b, 1);
        tabButtons_.append(b);
    }
}

void AdminPanel::rebuildBody()
{
    const AdminPanelState &s = *state_;
    const bool isWide = wide();
    // The key names the body and, for the room and VIP tabs, its arrangement after a colon, so
    // these two are built anew when the width form changes. The other tabs keep their key, and so
    // their body on screen, across such a change.
    QString key;
    if (s.loading())
        key = QStringLiteral("loading");
    else if (s.tab() == QLatin1String(tabs::kRoom))
        key = QStringLiteral("room:") + (isWide && s.canManageAccounts() ? "split" : "alone");
    else if (s.tab() == QLatin1String(tabs::kVip))
        key = QStringLiteral("vip:") + (isWide ? "wide" : "narrow");
    else
        key = s.tab();
    // Any key but the known ones shows the moderation tab.
    if (key == bodyKey_)
        return;
    bodyKey_ = key;
    if (body_) {
        body_->hide();
        // The spinner is the one body that is not put in bodies_, so not finding body_ there means
        // it can go. A tab's body is only hidden, and the loop below decides whether it is kept.
        bool kept = false;
        for (const QPointer<QWidget> &b : std::as_const(bodies_))
            kept = kept || b == body_;
        if (!kept)
            body_->deleteLater(); // the spinner
    }
    // A tab built for the other width, or one the viewer no longer has, goes.
    QStringList tabKeys;
    for (const AdminTab &t : s.availableTabs())
        tabKeys << t.key;
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        // The tab's part of the key: "room:split" gives "room", which can be compared with the
        // available tabs.
        const QString tab = it.key().section(QLatin1Char(':'), 0, 0);
        // An entry is dropped when its widget has been deleted elsewhere, when it was built for
        // the other width form, or when its tab is no longer available.
        if (!it.value() || bodiesWide_ != isWide || !tabKeys.contains(tab)) {
            if (it.value())
                it.value()->deleteLater();
            // erase() returns the next entry; the iterator passed to it is no longer valid.
            it = bodies_.erase(it);
        } else {
            ++it;
        }
    }
    bodiesWide_ = isWide;
    if (s.loading()) {
        body_ = new Spinner;
        bodyRow_->addWidget(body_);
        return;
    }
    // Null when the tab has not been built yet or was dropped above. A body is added to the row
    // only once, when built: hidden widgets take no room in a layout, so the others can stay in
    // it.
    body_ = bodies_.value(key);
    if (!body_) {
        body_ = activeTabBody(isWide);
        bodies_.insert(key, body_);
        bodyRow_->addWidget(body_);
    }
    body_->show();
}

QWidget *AdminPanel::activeTabBody(bool isWide)
{
    AdminPanelState &s = *state_;
    const QString &tab = s.tab();
    if (tab == QLatin1String(tabs::kRoom)) {
        // The accounts stand beside the room only when the window is wide and the viewer may
        // manage them. This is the same test that chooses between "split" and "alone" in
        // rebuildBody(), and the two must agree, or a body is stored under the wrong key.
        if (!isWide || !s.canManageAccounts())
            return buildRoomTab(s, context_);
        auto *split = new QWidget;
        auto *row = new QHBoxLayout(split);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QWidget *room = buildRoomTab(s, context_);
        room->setFixedWidth(kRoomColumn);
        row->addWidget(room);
        auto *line = new QFrame;
        line->setFixedWidth(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(kDivider)));
        row->addWidget(line);
        // Takes all the width left over by the fixed room column and the line.
        row->addWidget(buildAccountsTab(s, context_), 1);
        return split;
    }
    if (tab == QLatin1String(tabs::kAccounts))
        return buildAccountsTab(s, context_);
    if (tab == QLatin1String(tabs::kVip))
        return buildVipTab(s, context_, isWide);
    if (tab == QLatin1String(tabs::kOwner))
        return buildOwnerTab(s, context_);
    return buildModerationTab(s, context_);
}

} // namespace tilmo::admin
