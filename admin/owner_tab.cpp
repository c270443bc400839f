/*
 * Builds four cards of owner controls and fills them from the shared AdminPanelState. The
 * constructor makes the fixed widgets and the empty row layouts; refresh() then fills titles,
 * switches and rows, at once and whenever refreshWhileShown() calls it. Rooms, devices and audit
 * lines are real widgets, so they are thrown away and made again only when the state's data
 * generation has changed. Actions go out through the state's post() and emitEvent(), and their
 * results show up here through a later refresh. The rows' buttons are remembered in two lists so
 * that a busy state can disable them without a rebuild.
 */
#include "admin/owner_tab.h"

#include "admin/admin_buttons.h"
#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"
#include "admin/admin_switch.h"
#include "admin/confirm_dialog.h"
#include "admin/section_card.h"
#include "admin/tab_refresh.h"
#include "admin/text_edit_dialog.h"
#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/base/json_text.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo::admin {

namespace ownerstyle {
constexpr const char *kRoomsCard = "🏠 إدارة الغرف (";
constexpr const char *kCreateRoom = "إنشاء غرفة جديدة";
constexpr const char *kRoomName = "اسم الغرفة";
constexpr const char *kRoomCreated = "تم إنشاء الغرفة: ";
constexpr const char *kDeleteTip = "حذف الغرفة";
constexpr const char *kDeleteTitle = "حذف الغرفة نهائياً";
constexpr const char *kDeleteMessage = "سيتم حذف غرفة \"%1\" وكل بياناتها، هل أنت متأكد؟";
constexpr const char *kRoomDeleted = "تم حذف الغرفة";
constexpr const char *kSettingsCard = "⚙️ إعدادات التطبيق العامة";
constexpr const char *kMaintenance = "وضع الصيانة (إغلاق السيرفر على الجميع عدا المالك)";
constexpr const char *kMaintenanceOn = "تم تفعيل وضع الصيانة";
constexpr const char *kMaintenanceOff = "تم إيقاف وضع الصيانة";
constexpr const char *kVisitorPrivate = "السماح بالخاص للزوار افتراضياً";
constexpr const char *kVisitorPrivateDone = "تم تحديث إعداد الخاص";
constexpr const char *kGlobalAnnounce = "إرسال إعلان عام لجميع الغرف";
constexpr const char *kGlobalTitle = "إعلان عام لجميع الغرف";
constexpr const char *kGlobalLabel = "نص الإعلان العام";
constexpr const char *kGlobalDone = "تم نشر الإعلان العام";
constexpr const char *kDevicesCard = "📱 الأجهزة الموثوقة للمالك (";
constexpr const char *kNoDevices = "لا توجد أجهزة مسجلة";
constexpr const char *kRevoke = "إلغاء";
constexpr const char *kRevoked = "تم إلغاء الجهاز";
constexpr const char *kAuditCard = "📜 سجل الرقابة (آخر ";
constexpr const char *kAuditCardEnd = " عملية)";
constexpr const char *kAuditEmpty = "السجل فارغ";
constexpr int kAuditShown = 25;
// Rooms and devices are rows of widgets: a reply past this many shows this many and says so.
constexpr int kRowsShown = 200;
constexpr quint32 kOwnRoomEdge = kit::kGold;
constexpr quint32 kRoomEdge = kit::kDivider;
constexpr quint32 kRowFill = kit::kRowFill;
constexpr quint32 kDimIcon = kit::kMuted;
} // namespace ownerstyle

using namespace ownerstyle;

namespace {
// Plain text format keeps characters such as "<" in the text visible instead of having them read
// as markup.
QLabel *dimText(const QString &text)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(ui::cairo(13, 500));
    l->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(kit::kDim)));
    return l;
}

// The pixmap is made for the label's own pixel ratio, so it stays sharp on scaled screens. At 20
// in a box of 22 it has a little room around it.
QLabel *icon(const QString &name, quint32 color)
{
    auto *l = new QLabel;
    l->setFixedSize(22, 22);
    l->setPixmap(ui::iconPixmap(name, 20, ui::argb(color), l->devicePixelRatioF()));
    return l;
}

// A rounded frame without a layout; the caller adds one. The edge's colour and width are the only
// things that differ between rows.
QFrame *row(quint32 edge, qreal edgeWidth = 1)
{
    auto *f = new QFrame;
    f->setObjectName(QStringLiteral("ownerRow"));
    // The selector names the object because QLabel is a QFrame too: a rule for plain QFrame would
    // also give labels inside the row this fill and border. Renaming the object without changing
    // the selector would lose the look.
    f->setStyleSheet(QStringLiteral("QFrame#ownerRow{background:%1;border:%2px solid %3;"
                                    "border-radius:12px;}")
                         .arg(ui::css(kRowFill))
                         .arg(edgeWidth)
                         .arg(ui::css(edge)));
    return f;
}

class OwnerTab : public TabPage
{
public:
    // Every widget and layout that refresh() uses is created here. Cards whose title holds a count
    // start with an empty one. The context is kept by reference and must outlive the tab.
    OwnerTab(AdminPanelState &state, AdminPanelContext &context)
        : state_(&state)
        , context_(context)
    {
        setObjectName(QStringLiteral("ownerTab"));
        // Rooms.
        auto *roomsBody = new QWidget;
        auto *roomsColumn = new QVBoxLayout(roomsBody);
        roomsColumn->setContentsMargins(0, 0, 0, 0);
        roomsColumn->setSpacing(8);
        createRoom_ = adminButton(QString::fromUtf8(kCreateRoom), ButtonLook::Gold);
        createRoom_->setObjectName(QStringLiteral("createRoom"));
        setButtonIcon(createRoom_, QStringLiteral("add_home"), ui::argb(kit::kOnGoldButton));
        connect(createRoom_, &QPushButton::clicked, this, [this] {
            // The dialog's callback keeps a guarded pointer to the state and not the tab, so it
            // may run after the tab was closed; if the state is gone too, it does nothing.
            QPointer<AdminPanelState> state = state_;
            detach(openTextEditDialog(
                context_.host, QString::fromUtf8(kRoomName),
                [state](const QString &text) {
                    // A name of blanks alone ends here without a request. Otherwise the trimmed
                    // name is sent, so "  Hall " creates "Hall".
                    const QString name = text.trimmed();
                    if (state && !name.isEmpty())
                        detach(state->post(QStringLiteral("/rooms"),
                                           {{QStringLiteral("name"), name}},
                                           QString::fromUtf8(kRoomCreated) + text));
                },
                QString::fromUtf8(kCreateRoom)));
        });
        roomsColumn->addWidget(createRoom_);
        roomRows_ = new QVBoxLayout;
        roomRows_->setSpacing(6);
        roomsColumn->addLayout(roomRows_);
        roomsCard_ = sectionCard(roomsBody, QString());
        addCard(roomsCard_);

        // App-wide settings.
        auto *settingsBody = new QWidget;
        auto *settingsColumn = new QVBoxLayout(settingsBody);
        settingsColumn->setContentsMargins(0, 0, 0, 0);
        settingsColumn->setSpacing(8);
        maintenance_ = switchRow(settingsColumn, QString::fromUtf8(kMaintenance));
        maintenance_->setObjectName(QStringLiteral("maintenanceSwitch"));
        // Handles a request for a change, not the change itself. The position shown is set in
        // refresh() from the server's reply.
        connect(maintenance_, &AdminSwitch::changeRequested, this, [this](bool v) {
            detach(state_->post(QStringLiteral("/admin/app"), {{QStringLiteral("maintenance"), v}},
                                QString::fromUtf8(v ? kMaintenanceOn : kMaintenanceOff)));
        });
        visitorPrivate_ = switchRow(settingsColumn, QString::fromUtf8(kVisitorPrivate));
        visitorPrivate_->setObjectName(QStringLiteral("visitorPrivateSwitch"));
        // Posts to the same path as maintenance but with its own field alone, so neither switch
        // sends a value for the other.
        connect(visitorPrivate_, &AdminSwitch::changeRequested, this, [this](bool v) {
            detach(state_->post(QStringLiteral("/admin/app"),
                                {{QStringLiteral("visitor_private_chat"), v}},
                                QString::fromUtf8(kVisitorPrivateDone)));
        });
        announce_ = adminButton(QString::fromUtf8(kGlobalAnnounce), ButtonLook::Outlined,
                                ui::argb(kit::kGold));
        announce_->setObjectName(QStringLiteral("globalAnnounce"));
        setButtonIcon(announce_, QStringLiteral("campaign"), ui::argb(kit::kGold));
        connect(announce_, &QPushButton::clicked, this, [this] {
            // Guarded for the same reason as in room creation: the text may be confirmed after
            // this tab is gone.
            QPointer<AdminPanelState> state = state_;
            TextEditOptions options;
            options.maxLines = 3;
            detach(openTextEditDialog(
                context_.host, QString::fromUtf8(kGlobalLabel),
                [state](const QString &text) {
                    // Blank text sends nothing. The body goes out trimmed, with the scope that
                    // addresses all rooms instead of one.
                    const QString body = text.trimmed();
                    if (state && !body.isEmpty())
                        detach(
                            state->emitEvent(QStringLiteral("announce:create"),
                                             {{QStringLiteral("body"), body},
                                              {QStringLiteral("scope"), QStringLiteral("global")}},
                                             QString::fromUtf8(kGlobalDone)));
                },
                QString::fromUtf8(kGlobalTitle), options));
        });
        settingsColumn->addWidget(announce_);
        addCard(sectionCard(settingsBody, QString::fromUtf8(kSettingsCard)));

        // Trusted devices.
        auto *devicesBody = new QWidget;
        deviceRows_ = new QVBoxLayout(devicesBody);
        deviceRows_->setContentsMargins(0, 0, 0, 0);
        deviceRows_->setSpacing(6);
        devicesCard_ = sectionCard(devicesBody, QString());
        addCard(devicesCard_);

        // Audit log.
        auto *auditBody = new QWidget;
        auditRows_ = new QVBoxLayout(auditBody);
        auditRows_->setContentsMargins(0, 0, 0, 0);
        auditRows_->setSpacing(4);
        auditCard_ = sectionCard(auditBody, QString());
        addCard(auditCard_);

        // Must come after all the cards, since refresh() uses their members unchecked. The direct
        // call fills the page at once instead of waiting for a change of the state.
        refreshWhileShown(this, state_, [this] { refresh(); });
        refresh();
    }

private:
    // Adds a line with a title and a switch to the column and returns the switch for the caller to
    // connect. The label takes all the spare width and wraps, so a long title grows downwards and
    // the switch keeps its size.
    AdminSwitch *switchRow(QVBoxLayout *column, const QString &title)
    {
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(title);
        label->setWordWrap(true);
        label->setFont(ui::cairo(14, 600));
        label->setStyleSheet(QStringLiteral("color:white;"));
        line->addWidget(label, 1);
        auto *toggle = new AdminSwitch;
        // The visible title is a separate label, so the switch needs the name itself for screen
        // readers.
        toggle->setAccessibleName(title);
        line->addWidget(toggle);
        column->addLayout(line);
        return toggle;
    }

    // Titles, switch positions and enabling are renewed on each call. Rows are costlier and follow
    // the data generation, so a mere busy change keeps the existing widgets.
    void refresh()
    {
        const AdminPanelState &s = *state_;
        const bool busy = s.busy();
        const AdminStateReply reply = s.reply();
        const QJsonArray rooms = reply.roomEntries();
        roomsCard_->setTitle(QString::fromUtf8(kRoomsCard) + QString::number(rooms.size()) +
                             QLatin1Char(')'));
        // Rows are built again only after a load stored new data.
        const bool rebuild = shownGeneration_ != s.dataGeneration();
        // Stored right after the comparison. The result stays in rebuild because three sections
        // below need it, and comparing again would then find no difference.
        shownGeneration_ = s.dataGeneration();
        if (rebuild) {
            // The old row widgets and the button list go together, so the list refers just to rows
            // that are on show.
            clearLayout(roomRows_);
            roomButtons_.clear();
            qsizetype maps = 0;
            for (const QJsonValue &entry : rooms) {
                if (!entry.isObject())
                    continue;
                // The counter runs on past the limit while rows stop: 230 rooms give 200 rows and
                // a note made from 200 and 230. Whether several rooms exist is judged by the size
                // of the whole array.
                if (++maps <= kRowsShown)
                    roomRows_->addWidget(
                        roomRow(AdminRoomRecord(entry.toObject()), rooms.size() > 1));
            }
            if (maps > kRowsShown)
                roomRows_->addWidget(dimText(listBoundNote(kRowsShown, maps)));
        }

        // Set on each refresh and not only after a load, so the switches keep to the last reply
        // whatever was tapped in between.
        maintenance_->setOn(reply.maintenance());
        visitorPrivate_->setOn(reply.visitorPrivateChat());

        devicesCard_->setTitle(QString::fromUtf8(kDevicesCard) +
                               QString::number(s.devices().size()) + QLatin1Char(')'));
        if (rebuild) {
            clearLayout(deviceRows_);
            deviceButtons_.clear();
            // The empty note depends on the array as received, before entries that aren't objects
            // are skipped.
            if (s.devices().isEmpty())
                deviceRows_->addWidget(dimText(QString::fromUtf8(kNoDevices)));
            qsizetype maps = 0;
            for (const QJsonValue &entry : s.devices()) {
                if (!entry.isObject())
                    continue;
                // Counts past the limit in the same way as the rooms, for the note below.
                if (++maps <= kRowsShown)
                    deviceRows_->addWidget(deviceRow(TrustedDeviceRecord(entry.toObject())));
            }
            if (maps > kRowsShown)
                deviceRows_->addWidget(dimText(listBoundNote(kRowsShown, maps)));
        }

        // The title counts everything received; the list shows the first 25.
        auditCard_->setTitle(QString::fromUtf8(kAuditCard) + QString::number(s.audit().size()) +
                             QString::fromUtf8(kAuditCardEnd));
        if (rebuild) {
            clearLayout(auditRows_);
            if (s.audit().isEmpty())
                auditRows_->addWidget(dimText(QString::fromUtf8(kAuditEmpty)));
            // The cut is made on the raw entries, before mapsOf() goes through them, so no more
            // than 25 are converted however long the log is. With 10 entries the loop ends at 10.
            QJsonArray first;
            for (int i = 0; i < std::min<qsizetype>(kAuditShown, s.audit().size()); ++i)
                first.append(s.audit().at(i));
            for (const QJsonObject &entry : mapsOf(first))
                auditRows_->addWidget(auditLine(AuditEntry(entry)));
        }

        // Enabling comes after the rebuild, so rows made while a request is running are disabled
        // as well. The casts give the list one element type, since the members are of different
        // widget classes.
        for (QWidget *w :
             {static_cast<QWidget *>(createRoom_), static_cast<QWidget *>(announce_),
              static_cast<QWidget *>(maintenance_), static_cast<QWidget *>(visitorPrivate_)})
            w->setEnabled(!busy);
        // Joins both lists into a temporary one; an entry whose button has been deleted reads as
        // null and is skipped.
        for (const QPointer<QPushButton> &b : roomButtons_ + deviceButtons_)
            if (b)
                b->setEnabled(!busy);
    }

    // Makes the row of one room. The room this panel belongs to gets the gold, thicker edge and no
    // delete button; a sole room gets no button either, so the last one can't be deleted from
    // here.
    QWidget *roomRow(const AdminRoomRecord &r, bool several)
    {
        // Compared as text, so it doesn't matter whether the server sent the id as a number or a
        // string.
        const bool own = r.idText() == state_->roomId();
        QFrame *f = row(own ? kOwnRoomEdge : kRoomEdge, own ? 1.4 : 1);
        auto *line = new QHBoxLayout(f);
        line->setContentsMargins(12, 6, 6, 6);
        auto *text = new ui::ElidedLabel;
        // The id keeps its "#" and the name its place, whatever script either is in.
        text->setText(bidi::rtlArgs(QStringLiteral("%1 • %2 %3"),
                                    {QStringLiteral("#") + r.idText(), r.name(),
                                     r.closed() ? QStringLiteral("🔒") : QStringLiteral("🟢")}));
        text->setLook(ui::cairo(14, 700), Qt::white);
        line->addWidget(text, 1);
        if (!own && several) {
            QPushButton *remove = adminIconButton(QStringLiteral("delete"), ui::argb(kit::kRed),
                                                  QString::fromUtf8(kDeleteTip));
            // Copied out because r refers to a temporary that is gone by the time of a click. The
            // id stays a JSON value and is sent back in the type it came in.
            const QJsonValue id = r.id();
            const QString name = r.name();
            connect(remove, &QPushButton::clicked, this, [this, id, name] {
                // The confirmation can outlast this row, as a reload replaces the rows, so the
                // callback carries its own id and a guarded state.
                QPointer<AdminPanelState> state = state_;
                // The request is made in the callback, so nothing is deleted until the question is
                // confirmed. The name is put in through rtlArgs() because it may be in another
                // script than the message around it.
                detach(confirmAction(
                    context_.host, QString::fromUtf8(kDeleteTitle),
                    bidi::rtlArgs(QString::fromUtf8(kDeleteMessage), {name}), [state, id] {
                        if (state)
                            detach(state->post(QStringLiteral("/admin/room/delete"),
                                               {{QStringLiteral("roomId"), id}},
                                               QString::fromUtf8(kRoomDeleted)));
                    }));
            });
            line->addWidget(remove);
            // Remembered so that refresh() can disable it while a request runs.
            roomButtons_.append(remove);
        } else {
            // Leaves space at the row's end where other rows have their button.
            line->addSpacing(34);
        }
        return f;
    }

    // Makes the row of one trusted device, with its label and a button that revokes it. The label
    // is elided, so a long one doesn't push the button out of the row.
    QWidget *deviceRow(const TrustedDeviceRecord &d)
    {
        QFrame *f = row(kRoomEdge);
        auto *line = new QHBoxLayout(f);
        line->setContentsMargins(12, 4, 6, 4);
        line->addWidget(icon(QStringLiteral("devices"), kit::kGoldPale));
        auto *label = new ui::ElidedLabel;
        label->setText(d.label());
        label->setLook(ui::cairo(14, 600), Qt::white);
        line->addWidget(label, 1);
        QPushButton *revoke =
            adminButton(QString::fromUtf8(kRevoke), ButtonLook::Text, ui::argb(kit::kRed));
        // Copied for the click handler, since the record passed in doesn't live that long.
        const QJsonValue id = d.id();
        // At once, without asking.
        connect(revoke, &QPushButton::clicked, this, [this, id] {
            // The state is reached through the tab here, which is sound because the connection has
            // the tab as its context and ends with it.
            detach(state_->post(QStringLiteral("/owner/devices/revoke"),
                                {{QStringLiteral("id"), id}}, QString::fromUtf8(kRevoked)));
        });
        line->addWidget(revoke);
        deviceButtons_.append(revoke);
        return f;
    }

    // A line of the log has no button, so there is nothing to remember for the busy state. Action
    // and target go through rtlArgs(), which keeps their order when the scripts are mixed.
    QWidget *auditLine(const AuditEntry &e)
    {
        auto *w = new QWidget;
        auto *line = new QHBoxLayout(w);
        line->setContentsMargins(4, 2, 4, 2);
        line->addWidget(icon(QStringLiteral("history"), kDimIcon));
        auto *text = new ui::ElidedLabel;
        text->setText(bidi::rtlArgs(QStringLiteral("%1 — %2"), {e.action(), e.target()}));
        text->setLook(ui::cairo(12.5, 500), ui::argb(kit::kSoft));
        line->addWidget(text, 1);
        return w;
    }

    // Not owned; copies of it go into the dialog callbacks, where it is tested before use.
    QPointer<AdminPanelState> state_;
    AdminPanelContext &context_;
    QPushButton *createRoom_;
    QVBoxLayout *roomRows_;
    SectionCard *roomsCard_;
    AdminSwitch *maintenance_;
    AdminSwitch *visitorPrivate_;
    QPushButton *announce_;
    QVBoxLayout *deviceRows_;
    SectionCard *devicesCard_;
    QVBoxLayout *auditRows_;
    SectionCard *auditCard_;
    // The generation the rows were made from. It starts at the largest value so that the first
    // refresh differs from it and builds them.
    quint64 shownGeneration_ = ~quint64(0);
    // Guarded pointers, because the layouts' widgets own the buttons and a rebuild deletes them.
    // Both lists are emptied and filled in step with their rows.
    QList<QPointer<QPushButton>> roomButtons_;
    QList<QPointer<QPushButton>> deviceButtons_;
};
} // namespace

// Returns the page without a parent, so placing it in a widget tree or deleting it is up to the
// caller.
QWidget *buildOwnerTab(AdminPanelState &state, AdminPanelContext &context)
{
    return new OwnerTab(state, context);
}

} // namespace tilmo::admin
