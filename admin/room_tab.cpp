/*
 * Builds the panel's room tab: theme tiles, quick switches and edit buttons, all acting on the
 * current room held by AdminPanelState. Most controls turn an action into a small JSON object of
 * changed fields, which updateRoomField() sends through the panel's action runner; the password
 * and the announcement use the state's post() and emitEvent() instead. The handlers do not write
 * the new value into the widgets. refresh() does that from the room record, and it also disables
 * the controls while the state is busy.
 */
#include "admin/room_tab.h"

#include "admin/admin_buttons.h"
#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/admin_switch.h"
#include "admin/section_card.h"
#include "admin/tab_refresh.h"
#include "admin/text_edit_dialog.h"
#include "platform/base/async.h"
#include "platform/base/json_text.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/panel_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tilmo::admin {

namespace roomstyle {
constexpr const char *kNoRoom = "لا توجد بيانات للغرفة";
constexpr const char *kThemeCard = "🎨 ثيم الغرفة ومربع الشات (10 ثيمات)";
constexpr const char *kThemeSubtitle = "اختيار أي ثيم يغيّر ألوان الغرفة والشات فوراً للجميع";
constexpr const char *kThemeChanged = "تم تغيير الثيم إلى: ";
constexpr const char *kQuickCard = "⚡ إعدادات الغرفة السريعة";
constexpr const char *kQuickSubtitle = "تشغيل أو إيقاف فوري بضغطة واحدة";
constexpr const char *kEditCard = "✏️ تعديلات الغرفة والإعلانات";
constexpr int kTileWidth = 112;
constexpr int kTilePadding = 8;
constexpr qreal kTileRadius = 14;
constexpr int kSwatchWidth = 44;
constexpr int kSwatchHeight = 28;
constexpr qreal kSwatchRadius = 8;
constexpr quint32 kSwatchEdge = kit::kDim;
constexpr int kLabelGap = 5;
constexpr quint32 kTileEdgeOn = kit::kGold;
constexpr quint32 kTileFillOn = kit::kGoldFill;
constexpr quint32 kTileEdgeOff = kit::kChipEdge;
constexpr quint32 kTileFillOff = 0x66120729;
constexpr std::chrono::milliseconds kTileChange{160};
constexpr int kWrapGap = 8;
constexpr quint32 kRowFill = 0x55180C36;
constexpr quint32 kRowEdgeOn = kit::kGoldFaint;
constexpr quint32 kRowEdgeOff = 0x339C65FF;
constexpr qreal kRowRadius = 14;
constexpr quint32 kPillFill = 0x66221048;
constexpr quint32 kPillEdge = kit::kGoldFaint;
constexpr int kPillRadius = 12;
} // namespace roomstyle

using namespace roomstyle;

// The themes in the order their tiles appear. The key is what is sent to the server and compared
// with the room's theme, the label is only shown, and the swatch also decides the colour of the
// check mark. The list is built on the first call and lives until the program ends, so references
// to it stay valid.
const QList<RoomTheme> &roomThemes()
{
    static const QList<RoomTheme> themes{
        {QStringLiteral("velora_white"), QStringLiteral("أبيض سادة"), ui::argb(0xFFF8FAFC)},
        {QStringLiteral("soft_cream"), QStringLiteral("كريمي فاتح"), ui::argb(0xFFFEF9EF)},
        {QStringLiteral("soft_gray"), QStringLiteral("رمادي فاتح"), ui::argb(0xFFE5E7EB)},
        {QStringLiteral("midnight_black"), QStringLiteral("أسود ملكي"), ui::argb(0xFF111114)},
        {QStringLiteral("velora_purple"), QStringLiteral("بنفسجي ملكي"), ui::argb(0xFF9D4EDD)},
        {QStringLiteral("emerald_gold"), QStringLiteral("زمردي ذهبي"), ui::argb(0xFF10B981)},
        {QStringLiteral("crimson_velora"), QStringLiteral("قرمزي ملكي"), ui::argb(0xFFE11D48)},
        {QStringLiteral("ocean_cyan"), QStringLiteral("أزرق سماوي"), ui::argb(0xFF00B4D8)},
        {QStringLiteral("sunset_amber"), QStringLiteral("ذهبي عنبري"), ui::argb(0xFFF59E0B)},
        {QStringLiteral("rose_velvet"), QStringLiteral("وردي مخملي"), ui::argb(0xFFEC4899)},
    };
    return themes;
}

// Picks black or white for the check mark by how bright the swatch is. Plain channel averages
// would misjudge this, because green adds far more to perceived brightness than blue.
QColor checkMarkColor(const QColor &swatch)
{
    // Relative luminance of the sRGB colour.
    const auto linear = [](qreal c) {
        // Undoes the sRGB curve for one channel in 0..1: a straight line near black, a power curve
        // above it. The weights below apply to linear light only.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const qreal l = 0.2126 * linear(swatch.redF()) + 0.7152 * linear(swatch.greenF()) +
                    0.0722 * linear(swatch.blueF());
    // White gives 1.0 and a black mark. The amber theme 0xFFF59E0B gives about 0.44 and so a white
    // one, although it looks fairly light. Exactly 0.5 also gets white.
    return l > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {
// Sends one set of changed fields for one room. The parameters are taken by value so that they
// live in the coroutine's frame while the call is pending.
QCoro::Task<> sendRoomChanges(AdminCall call, QString roomId, QJsonObject changes,
                              QPointer<AdminPanelState> state)
{
    QJsonObject body{{QStringLiteral("roomId"), roomId}, {QStringLiteral("changes"), changes}};
    auto sent = call(QStringLiteral("/admin/room"), body);
    co_await std::move(sent);
    const QJsonValue theme = changes.value(QStringLiteral("theme"));
    // Reached only when the awaited call did not throw, so a failed change announces no theme. The
    // state may have been destroyed during the wait, hence the guarded pointer. Changes without a
    // theme key, such as a new name, skip the notification.
    if (state && !theme.isUndefined())
        state->notifyThemeChanged(jsonText(theme));
}
} // namespace

// Runs a change of room fields as a panel action with its success text. Only the keys in `changes`
// are sent, so callers list just the fields they mean to alter.
QCoro::Task<> updateRoomField(AdminPanelState &stateRef, QJsonObject changes, QString successText)
{
    QPointer<AdminPanelState> state(&stateRef);
    // Call and room id are copied now, so the change still goes to the room that was current at
    // this moment even if the panel moves to another one before the action runs.
    AdminAction action = [call = stateRef.call(), roomId = stateRef.roomId(), changes, state] {
        // The lambda is not a coroutine itself; it passes its captures by value to one. A
        // coroutine lambda would read them from the closure, which may be gone by the time it
        // resumes.
        return sendRoomChanges(call, roomId, changes, state);
    };
    auto run = stateRef.runAction(std::move(action), std::move(successText));
    co_await std::move(run);
}

namespace {
// One theme: its swatch and its name; the current one in gold with a check mark.
class ThemeTile : public QAbstractButton
{
public:
    ThemeTile(RoomTheme theme, QWidget *parent)
        : QAbstractButton(parent)
        , theme_(std::move(theme))
        , change_(new ui::AnimationController(kTileChange, this))
    {
        // Read from theme_, because the parameter has already been moved from. The text is set on
        // the button although paintEvent() draws the label itself.
        setText(theme_.label);
        setAccessibleName(theme_.label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Height is 8 + 28 + 5 + 20 + 8 = 69: padding, swatch, gap, label line, padding. The 20
        // must match the label height in paintEvent().
        setFixedSize(kTileWidth, kTilePadding * 2 + kSwatchHeight + kLabelGap + 20);
        connect(change_, &ui::AnimationController::ticked, this, qOverload<>(&QWidget::update));
    }
    const RoomTheme &theme() const { return theme_; }
    bool current() const { return current_; }
    void setCurrent(bool current)
    {
        // refresh() calls this on each tile every time it runs; without this return an unchanged
        // tile would start its animation again.
        if (current == current_)
            return;
        current_ = current;
        if (current)
            change_->forward();
        else
            change_->reverse();
    }
    // The first showing does not animate.
    void settle() { change_->setValue(current_ ? 1 : 0); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.55);
        // Runs from 0 (not current) to 1 (current) and blends fill, edge and border width
        // together, so the border grows from 1 to 2 while the tile turns gold.
        const qreal t = change_->value();
        ui::PanelStyle s;
        s.fill = ui::lerpColor(ui::argb(kTileFillOff), ui::argb(kTileFillOn), t);
        s.border = ui::lerpColor(ui::argb(kTileEdgeOff), ui::argb(kTileEdgeOn), t);
        s.borderWidth = 1 + t;
        s.radius = kTileRadius;
        // The inset of 1 leaves room for the wider border inside the widget, which would otherwise
        // be clipped at the edges.
        ui::paintPanel(p, QRectF(rect()).adjusted(1, 1, -1, -1), s);
        // Centred across the tile: (112 - 44) / 2 = 34 on either side.
        const QRectF swatch((width() - kSwatchWidth) / 2.0, kTilePadding, kSwatchWidth,
                            kSwatchHeight);
        ui::PanelStyle sw;
        sw.fill = theme_.swatch;
        sw.border = ui::argb(kSwatchEdge);
        sw.borderWidth = 1;
        sw.radius = kSwatchRadius;
        ui::paintPanel(p, swatch, sw);
        // Tests current_ and not t, so the mark appears at once while the gold still fades in. The
        // insets cut the 44 by 28 swatch down to a 20 by 20 square for the icon.
        if (current_)
            ui::drawIcon(p, swatch.adjusted(12, 4, -12, -4), QStringLiteral("check"),
                         checkMarkColor(theme_.swatch));
        p.setFont(ui::cairo(12, 700));
        p.setPen(Qt::white);
        // Starts at 8 + 28 + 5 = 41 and is 112 - 16 = 96 wide; a longer name is cut with an
        // ellipsis.
        const QRectF label(kTilePadding, swatch.bottom() + kLabelGap, width() - 2 * kTilePadding,
                           20);
        p.drawText(
            label, Qt::AlignCenter,
            QFontMetrics(p.font()).elidedText(theme_.label, Qt::ElideRight, int(label.width())));
    }

private:
    RoomTheme theme_;
    ui::AnimationController *change_;
    bool current_ = false;
};

// A quick switch: title and dim subtitle in a rounded box whose edge turns gold while on.
class ToggleRow : public QFrame
{
public:
    ToggleRow(const QString &title, QWidget *parent = nullptr)
        : QFrame(parent)
        , switch_(new AdminSwitch(this))
    {
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 10, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *titleLabel = new QLabel(title);
        titleLabel->setFont(ui::cairo(14, 700));
        titleLabel->setStyleSheet(QStringLiteral("color:white;"));
        texts->addWidget(titleLabel);
        subtitle_ = new QLabel;
        // One of the subtitles is the room's own welcome message. As plain text, any markup in it
        // is shown literally and not rendered.
        subtitle_->setTextFormat(Qt::PlainText);
        subtitle_->setWordWrap(true);
        subtitle_->setFont(ui::cairo(11.5, 500));
        subtitle_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kDim)));
        texts->addWidget(subtitle_);
        line->addLayout(texts, 1);
        switch_->setAccessibleName(title);
        line->addWidget(switch_);
    }
    AdminSwitch *toggle() const { return switch_; }
    // Shows a value taken from the room record. The row paints its own edge from the switch's
    // state, so it needs a repaint of its own besides that of the switch.
    void display(bool value, const QString &subtitle)
    {
        switch_->setOn(value);
        subtitle_->setText(subtitle);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::PanelStyle s;
        s.fill = ui::argb(kRowFill);
        // Asks the switch on each paint, so the row keeps no second copy of the state that could
        // drift apart.
        s.border = ui::argb(switch_->isOn() ? kRowEdgeOn : kRowEdgeOff);
        s.radius = kRowRadius;
        ui::paintPanel(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s);
    }

private:
    AdminSwitch *switch_;
    QLabel *subtitle_;
};

QPushButton *pill(const QString &icon, const QString &label)
{
    auto *b = new QPushButton(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setFont(ui::cairo(13, 700));
    // The first arg() call fills %1 and %2 with the two colours; the radius is a number and takes
    // a second call, which lands in %3.
    b->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:1px solid %2;"
                                    "border-radius:%3px;padding:8px 12px;}"
                                    "QPushButton:hover{background:rgba(255,213,107,40);}"
                                    "QPushButton:disabled{color:rgba(255,255,255,90);}")
                         .arg(ui::css(kPillFill), ui::css(kPillEdge))
                         .arg(kPillRadius));
    setButtonIcon(b, icon, ui::argb(kit::kGold), 18);
    return b;
}

// One quick switch described as data: how to read it from a room record, and which change and
// success text a new value leads to. RoomTab builds and refreshes its rows from these alone, so a
// further switch needs only another entry in switchSpecs().
struct SwitchSpec
{
    const char *title;
    // The value shown, the subtitle and the change for a new value v.
    std::function<bool(const AdminRoomRecord &)> value;
    std::function<QString(const AdminRoomRecord &)> subtitle;
    std::function<QJsonObject(bool)> changes;
    // Gets the requested value and is evaluated when the switch is used, before the server has
    // answered.
    std::function<QString(bool)> done;
};

QString pick(bool on, const char *yes, const char *no)
{
    return QString::fromUtf8(on ? yes : no);
}

// The order is that of the rows, and refresh() pairs row i with entry i. The list must stay
// static: the rows' handlers keep references to its entries long after the constructor has
// returned.
const QList<SwitchSpec> &switchSpecs()
{
    static const QList<SwitchSpec> specs{
        {"الغرفة مفتوحة للدخول", [](const AdminRoomRecord &r) { return !r.closed(); },
         [](const AdminRoomRecord &r) {
             return pick(r.closed(), "الغرفة مغلقة حالياً أمام الزوار", "متاحة للجميع");
         },
         [](bool v) {
             // The switch says "open" while the record stores "closed", so the value is inverted
             // both ways: turning it on sends closed = false, and value() reads !closed().
             return QJsonObject{{QStringLiteral("closed"), !v}};
         },
         [](bool v) {
             return pick(v, "تم فتح الغرفة", "تم إغلاق الغرفة");
         }},
        {"السماح بالكتابة العامة", [](const AdminRoomRecord &r) { return r.allowText(); },
         [](const AdminRoomRecord &r) {
             return pick(r.allowText(), "الزوار والأعضاء يمكنهم الكتابة",
                         "الشات العام مقفول على الزوار");
         },
         [](bool v) {
             return QJsonObject{{QStringLiteral("allow_text"), v}};
         },
         [](bool v) {
             return pick(v, "تم فتح الكتابة العامة", "تم قفل الكتابة العامة");
         }},
        {"تفعيل الرسائل الخاصة", [](const AdminRoomRecord &r) { return r.privateChat(); },
         [](const AdminRoomRecord &r) {
             return pick(r.privateChat(), "الخاص مفتوح داخل الغرفة", "الخاص مقفول داخل الغرفة");
         },
         [](bool v) {
             return QJsonObject{{QStringLiteral("private_chat"), v}};
         },
         [](bool v) {
             return pick(v, "تم تفعيل الخاص", "تم قفل الخاص");
         }},
        {"رسالة الترحيب التلقائية", [](const AdminRoomRecord &r) { return r.welcomeEnabled(); },
         [](const AdminRoomRecord &r) {
             // Shows the message itself rather than a description of the on or off state, with a
             // fixed text when the room has none.
             return r.welcomeMessage().value_or(QStringLiteral("لا توجد رسالة ترحيب"));
         },
         [](bool v) {
             // Sends the flag alone and leaves the stored message out of the change, unlike the
             // welcome text button, which sends both.
             return QJsonObject{{QStringLiteral("welcome_enabled"), v}};
         },
         [](bool v) {
             return pick(v, "تم تفعيل الترحيب", "تم إيقاف الترحيب");
         }},
        {"السماح بإرسال الروابط", [](const AdminRoomRecord &r) { return r.allowLinks(); },
         [](const AdminRoomRecord &r) {
             return pick(r.allowLinks(), "الروابط مسموحة في الشات", "الروابط ممنوعة");
         },
         [](bool v) {
             return QJsonObject{{QStringLiteral("allow_links"), v}};
         },
         [](bool) {
             // The same text for both directions, so the new value is not used.
             return QStringLiteral("تم تحديث إعداد الروابط");
         }},
    };
    return specs;
}

// Reads a field straight from the room's JSON, for prefilling the edit dialogs with the stored
// text.
QString fieldText(const AdminRoomRecord &room, const char *key)
{
    return jsonText(room.json().value(QLatin1String(key)));
}

// The tab's page. It holds the state through a guarded pointer but the context by reference, so
// the context must outlive the tab. Three lists, tiles_, rows_ and edits_, keep the controls that
// refresh() updates.
class RoomTab : public TabPage
{
public:
    RoomTab(AdminPanelState &state, AdminPanelContext &context)
        : state_(&state)
        , context_(context)
    {
        setObjectName(QStringLiteral("roomTab"));
        empty_ = new QLabel(QString::fromUtf8(kNoRoom));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setFont(ui::cairo(14, 600));
        empty_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kSoft)));
        empty_->setMinimumHeight(200);
        // Placed first in the column. refresh() shows either this notice or the three cards, never
        // both.
        column()->insertWidget(0, empty_);

        auto *tiles = new ui::FlowBox(kWrapGap);
        for (const RoomTheme &theme : roomThemes()) {
            auto *tile = new ThemeTile(theme, tiles);
            connect(tile, &QAbstractButton::clicked, this, [this, tile] {
                // The current tile sends its theme again too.
                detach(updateRoomField(*state_,
                                       QJsonObject{{QStringLiteral("theme"), tile->theme().key}},
                                       QString::fromUtf8(kThemeChanged) + tile->theme().label));
            });
            tiles->addItem(tile);
            tiles_.append(tile);
        }
        themeCard_ =
            sectionCard(tiles, QString::fromUtf8(kThemeCard), QString::fromUtf8(kThemeSubtitle));
        addCard(themeCard_);

        auto *switchesBody = new QWidget;
        auto *switchColumn = new QVBoxLayout(switchesBody);
        switchColumn->setContentsMargins(0, 0, 0, 0);
        switchColumn->setSpacing(8);
        for (const SwitchSpec &spec : switchSpecs()) {
            auto *row = new ToggleRow(QString::fromUtf8(spec.title));
            // `spec` refers into the static list and not to a loop copy, so capturing it by
            // reference holds after the loop ends.
            connect(row->toggle(), &AdminSwitch::changeRequested, this, [this, &spec](bool v) {
                detach(updateRoomField(*state_, spec.changes(v), spec.done(v)));
            });
            switchColumn->addWidget(row);
            // Appended in the order of switchSpecs(); refresh() relies on the equal index.
            rows_.append(row);
        }
        switchCard_ = sectionCard(switchesBody, QString::fromUtf8(kQuickCard),
                                  QString::fromUtf8(kQuickSubtitle));
        addCard(switchCard_);

        auto *edits = new ui::FlowBox(kWrapGap);
        // The room is read when the button is clicked, not when it is built, so the dialog opens
        // with the text of the room that is current then.
        addEdit(edits, "edit", "اسم الغرفة", [this] {
            openEdit("تغيير اسم الغرفة", "اسم الغرفة الجديد", fieldText(room(), "name"), 1, false,
                     [](AdminPanelState &s, const QString &t) {
                         // A name of blanks only sends nothing, and "  Lounge " is stored as
                         // "Lounge".
                         if (!t.trimmed().isEmpty())
                             detach(updateRoomField(s, {{QStringLiteral("name"), t.trimmed()}},
                                                    QStringLiteral("تم تغيير اسم الغرفة")));
                     });
        });
        addEdit(edits, "notes", "وصف الغرفة", [this] {
            openEdit("وصف الغرفة", "الوصف", fieldText(room(), "description"), 3, false,
                     [](AdminPanelState &s, const QString &t) {
                         // Unlike the name, an empty text is sent as well, so a description can be
                         // cleared.
                         detach(updateRoomField(s, {{QStringLiteral("description"), t.trimmed()}},
                                                QStringLiteral("تم تحديث الوصف")));
                     });
        });
        addEdit(edits, "waving_hand", "نص رسالة الترحيب", [this] {
            openEdit("رسالة الترحيب", "الرسالة التي تظهر عند دخول الغرفة",
                     fieldText(room(), "welcome_message"), 3, false,
                     [](AdminPanelState &s, const QString &t) {
                         // Saving the text always switches the welcome on.
                         detach(updateRoomField(s,
                                                {{QStringLiteral("welcome_enabled"), true},
                                                 {QStringLiteral("welcome_message"), t.trimmed()}},
                                                QStringLiteral("تم تحديث رسالة الترحيب")));
                     });
        });
        addEdit(edits, "lock", "كلمة مرور الغرفة", [this] {
            // Opens empty and obscured, so the dialog does not show an existing password. It goes
            // to its own address through post() and not as a field of the room. An empty text
            // reports the password as removed, while two blanks report it as set.
            openEdit("كلمة مرور الغرفة", "اتركها فارغة لإلغاء القفل", QString(), 1, true,
                     [](AdminPanelState &s, const QString &t) {
                         // Exactly as typed: blanks are a password too.
                         detach(s.post(QStringLiteral("/admin/password"),
                                       {{QStringLiteral("roomId"), s.roomId()},
                                        {QStringLiteral("password"), t}},
                                       t.isEmpty() ? QStringLiteral("تم إلغاء كلمة مرور الغرفة")
                                                   : QStringLiteral("تم تعيين كلمة مرور للغرفة")));
                     });
        });
        addEdit(edits, "campaign", "إرسال إعلان للغرفة", [this] {
            openEdit("إعلان جديد في الغرفة", "نص الإعلان", QString(), 3, false,
                     [](AdminPanelState &s, const QString &t) {
                         // Sent as an event and not as a room field, limited to this room by its
                         // scope. A text of blanks only is dropped without a message.
                         if (!t.trimmed().isEmpty())
                             detach(s.emitEvent(QStringLiteral("announce:create"),
                                                {{QStringLiteral("body"), t.trimmed()},
                                                 {QStringLiteral("scope"), QStringLiteral("room")}},
                                                QStringLiteral("تم نشر إعلان الغرفة")));
                     });
        });
        addEdit(edits, "image", "خلفية مخصصة (رابط)", [this] {
            openEdit("رابط خلفية مخصصة (HTTPS)", "اتركه فارغاً للرجوع لثيم الغرفة",
                     fieldText(room(), "background_url"), 1, false,
                     [](AdminPanelState &s, const QString &t) {
                         // An empty text is sent too, as an empty background_url, which is how the
                         // custom background is taken away.
                         detach(updateRoomField(s,
                                                {{QStringLiteral("background_url"), t.trimmed()}},
                                                QStringLiteral("تم تحديث الخلفية")));
                     });
        });
        editCard_ = sectionCard(edits, QString::fromUtf8(kEditCard));
        addCard(editCard_);

        refreshWhileShown(this, state_, [this] { refresh(); });
        // Must come after all cards and controls exist, since it touches each of them. It fills in
        // the first state without waiting for a later change.
        refresh();
        // After refresh(), because settle() jumps the animation to the current_ value that
        // refresh() has just set. The other way round, the room's present theme would fade in on
        // opening.
        for (ThemeTile *tile : tiles_)
            tile->settle();
    }

private:
    // An empty record when there is no current room, so callers need no check of their own.
    AdminRoomRecord room() const { return state_->currentRoom().value_or(AdminRoomRecord()); }

    // Adds one edit button. It must go through here to land in edits_, otherwise refresh() would
    // not disable it while the panel is busy.
    void addEdit(ui::FlowBox *box, const char *icon, const char *label, std::function<void()> open)
    {
        QPushButton *b = pill(QString::fromLatin1(icon), QString::fromUtf8(label));
        connect(b, &QPushButton::clicked, this, std::move(open));
        box->addItem(b);
        edits_.append(b);
    }

    // Opens the text dialog and passes the entered text to `save`. The save functions capture
    // nothing and get the state as an argument, so they do not depend on the tab still existing.
    void openEdit(const char *title, const char *label, const QString &initial, int lines,
                  bool obscure, std::function<void(AdminPanelState &, const QString &)> save)
    {
        // The dialog may stay open after the state is gone; the text is then dropped.
        QPointer<AdminPanelState> state = state_;
        TextEditOptions options;
        options.initial = initial;
        options.maxLines = lines;
        options.obscure = obscure;
        detach(openTextEditDialog(
            context_.host, QString::fromUtf8(label),
            [state, save](const QString &text) {
                if (state)
                    save(*state, text);
            },
            QString::fromUtf8(title), options));
    }

    // Brings the whole tab in line with the state: which cards are visible, the values shown and
    // whether the controls respond. It only reads the state, so it can be run as often as needed.
    void refresh()
    {
        const auto current = state_->currentRoom();
        empty_->setVisible(!current);
        themeCard_->setVisible(current.has_value());
        switchCard_->setVisible(current.has_value());
        editCard_->setVisible(current.has_value());
        // The hidden controls keep their last values; they are filled again before the next room's
        // cards can be used.
        if (!current)
            return;
        const bool busy = state_->busy();
        const QString theme = current->theme();
        for (ThemeTile *tile : tiles_) {
            // A theme key that matches no entry of roomThemes() leaves every tile unmarked.
            tile->setCurrent(tile->theme().key == theme);
            tile->setEnabled(!busy);
        }
        for (int i = 0; i < rows_.size(); ++i) {
            const SwitchSpec &spec = switchSpecs().at(i);
            rows_[i]->display(spec.value(*current), spec.subtitle(*current));
            // Disabled while an action runs, like the tiles and the edit buttons, so a second
            // change cannot be started from here meanwhile.
            rows_[i]->toggle()->setEnabled(!busy);
        }
        for (QPushButton *b : edits_)
            b->setEnabled(!busy);
    }

    QPointer<AdminPanelState> state_;
    AdminPanelContext &context_;
    QLabel *empty_;
    SectionCard *themeCard_;
    SectionCard *switchCard_;
    SectionCard *editCard_;
    QList<ThemeTile *> tiles_;
    QList<ToggleRow *> rows_;
    QList<QPushButton *> edits_;
};
} // namespace

// Both arguments are kept for the life of the page, not just read while it is built.
QWidget *buildRoomTab(AdminPanelState &state, AdminPanelContext &context)
{
    return new RoomTab(state, context);
}

} // namespace tilmo::admin
