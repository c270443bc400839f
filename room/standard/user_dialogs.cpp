/*
 * Asks staff for a kick reason, a warning or a ban, and shows who a user is, each as an awaited
 * dialog. A builder returns a Dialog with the frame, its column and a separate button row;
 * showDialog adds that row last, hands the frame to the overlay and waits until the entry closes
 * with a result. The ask functions turn that result into an optional. A ban sends only true or
 * false that way, while its details sit in a BanChoice shared by the handlers and askBan.
 * styleRules matches these widgets by object name and property.
 */
#include "room/standard/user_dialogs.h"

#include "platform/base/bidi_text.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace tilmo {

namespace userdialogs {
constexpr quint32 kFill = 0xFF14082B;
constexpr qreal kRadius = 18;
constexpr qreal kBorderWidth = 1.4;
constexpr quint32 kAmber = 0xFFFFB300;
constexpr quint32 kRed = 0xFFFF5252;
constexpr quint32 kCyan = 0xFF35D9FF;
constexpr quint32 kAddress = 0xFF9BF6FF;
constexpr quint32 kChipFill = 0x22FFFFFF;
constexpr quint32 kChipOnFill = 0x55FF5252;
constexpr int kMaxWidth = 440;
constexpr int kPad = 22;
constexpr int kGap = 12;
constexpr int kLineGap = 6;
constexpr int kButtonGap = 10;
constexpr int kChipGap = 8;
constexpr qreal kTitleSize = 18;
constexpr qreal kLabelSize = 14;
constexpr qreal kNameSize = 16;
constexpr qreal kLineSize = 15;
constexpr qreal kDeviceSize = 14;

constexpr const char *kKickTitle = "طرد %1";
constexpr const char *kKickLabel = "سبب الطرد";
constexpr const char *kCancel = "إلغاء";
constexpr const char *kConfirm = "تأكيد";
constexpr const char *kWarnTitle = "إرسال تحذير إلى %1";
constexpr const char *kWarnHint = "اكتب نص التحذير هنا...";
constexpr const char *kWarnSend = "إرسال التحذير";
constexpr const char *kBanTitle = "حظر %1";
constexpr const char *kBanKind = "نوع الحظر:";
constexpr const char *kBanDuration = "مدة الحظر:";
constexpr const char *kBanReason = "سبب الحظر";
constexpr const char *kBanConfirm = "تأكيد الحظر";
constexpr const char *kInfoTitle = "معلومات المستخدم";
constexpr const char *kInfoName = "الاسم: %1";
constexpr const char *kInfoIp = "IP: ";
constexpr const char *kInfoCountry = "الدولة: %1";
constexpr const char *kInfoDevice = "معرف الجهاز: %1";
constexpr const char *kNoIp = "غير متاح";
constexpr const char *kNoCountry = "غير محدد";
constexpr const char *kHasDevice = "متوفر";
constexpr const char *kNoDevice = "غير مسجل";
constexpr const char *kCopyName = "نسخ الاسم";
constexpr const char *kClose = "إغلاق";

struct Choice
{
    const char *label;
    const char *name;
    std::optional<int> minutes;
};
// The first string is stored in BanChoice::kind and is also part of the chip's object name; the
// second is the label.
constexpr std::array<std::pair<const char *, const char *>, 2> kKinds{
    {{"nickname", "حظر ID / اسم"}, {"device", "حظر جهاز"}}};
// The 15-minute entry matches askBan's default; without a matching entry no duration chip would
// start checked.
const std::array<Choice, 4> kDurations{{{"15 دقيقة", "minutes15", 15},
                                        {"6 ساعات", "minutes360", 360},
                                        {"24 ساعة", "minutes1440", 1440},
                                        {"حظر دائم", "forGood", std::nullopt}}};
} // namespace userdialogs

using namespace userdialogs;

UserDialogFrame::UserDialogFrame(const char *objectName, quint32 border, QWidget *parent)
    : QFrame(parent)
    , border_(border)
{
    setObjectName(QString::fromLatin1(objectName));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_TranslucentBackground);
}

void UserDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::argb(border_), kBorderWidth));
    p.setBrush(ui::argb(kFill));
    const qreal inset = kBorderWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
}

namespace {
// Plain pointers to a dialog being built. box has no parent until it is handed over, so a Dialog
// has to go to showDialog, which either shows the box or deletes it.
struct Dialog
{
    UserDialogFrame *box;
    QVBoxLayout *column;
    QHBoxLayout *buttons;
};

Dialog makeDialog(const char *name, quint32 border, const QString &title)
{
    auto *box = new UserDialogFrame(name, border);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(kGap);
    auto *heading = new QLabel(title, box);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    heading->setFont(theme::cairo(kTitleSize, 900));
    column->addWidget(heading);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonGap);
    // The stretch comes before the buttons and pushes them to the end of the row, the left side in
    // this right-to-left layout.
    buttons->addStretch(1);
    return {box, column, buttons};
}

QPushButton *addButton(Dialog &d, const char *name, const char *text, const char *look)
{
    auto *b = new QPushButton(QString::fromUtf8(text), d.box);
    b->setObjectName(QString::fromLatin1(name));
    // Set before the button is shown, because a style sheet does not re-evaluate a property that
    // changes after the widget is polished.
    b->setProperty("tilmoButton", QString::fromLatin1(look));
    d.buttons->addWidget(b);
    return b;
}

QLabel *fieldLabel(const char *text, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QStringLiteral("dialogFieldLabel"));
    label->setFont(theme::cairo(kLabelSize, 700));
    return label;
}

// Shows a finished dialog and returns what it was closed with. Without a context or an overlay it
// returns an invalid value, which the ask functions read as a cancel.
QCoro::Task<QVariant> showDialog(QWidget *context, Dialog d)
{
    // The raw context pointer is used only here, before the wait, so it need not outlive the
    // dialog.
    ui::Overlay *overlay = context ? ui::Overlay::of(context) : nullptr;
    if (!overlay) {
        delete d.box;
        co_return QVariant();
    }
    // Added this late so that the buttons come under everything the builder put in the column.
    d.column->addLayout(d.buttons);
    ui::OverlayOptions options;
    options.maxWidth = kMaxWidth;
    co_return co_await overlay->show(d.box, options);
}

// The builders call this before the dialog is in the overlay. A zero timer waits for the next turn
// of the event loop, by which time showDialog has run, and the widget as context object cancels
// the call if it is destroyed first.
void focusSoon(QWidget *w)
{
    QTimer::singleShot(0, w, [w] { w->setFocus(Qt::OtherFocusReason); });
}

QString styleRules()
{
    // The nine values are filled in by one arg call, in the order %1 to %9, so text within one
    // value is not taken for a placeholder. %3, the ban red, serves both the title and the border
    // of a checked chip.
    return QStringLiteral("#kickDialog QLabel#dialogTitle, #userInfoDialog QLabel#dialogTitle "
                          "{ color: %1; }"
                          "#warnDialog QLabel#dialogTitle { color: %2; }"
                          "#banDialog QLabel#dialogTitle { color: %3; }"
                          "QLabel#dialogFieldLabel, QLabel#infoDevice { color: %4; }"
                          "QLabel#infoName, QLabel#infoCountry { color: %5; }"
                          "QLabel#infoIp { color: %6; }"
                          "#banDialog QPushButton[banChoice=\"true\"] { background: %7; "
                          "color: white; border: 1px solid %8; border-radius: 14px; "
                          "padding: 6px 12px; font-size: 13px; font-weight: 700; }"
                          "#banDialog QPushButton[banChoice=\"true\"]:checked { background: %9; "
                          "border: 1px solid %3; }")
        .arg(ui::css(palette::kGold), ui::css(kAmber), ui::css(kRed),
             ui::css(palette::kTextSecondary), ui::css(palette::kTextPrimary), ui::css(kAddress),
             ui::css(kChipFill), ui::css(palette::kGoldFaint), ui::css(kChipOnFill));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

namespace {
// Closes with the trimmed reason on confirm and with no value on cancel. Confirming an empty field
// gives an empty string, which is still a valid result and not a cancel.
Dialog kickDialog(const QString &nickname)
{
    Dialog d = makeDialog("kickDialog", palette::kGold,
                          bidi::rtlArgs(QString::fromUtf8(kKickTitle), {nickname}));
    d.column->addWidget(fieldLabel(kKickLabel, d.box));
    auto *field = new QLineEdit(d.box);
    field->setObjectName(QStringLiteral("kickReason"));
    field->setMaxLength(kKickReasonMax);
    d.column->addWidget(field);
    QPushButton *cancel = addButton(d, "cancelButton", kCancel, "text");
    QPushButton *confirm = addButton(d, "confirmButton", kConfirm, "filled");
    QObject::connect(cancel, &QPushButton::clicked, cancel,
                     [cancel] { ui::Overlay::closeEntryOf(cancel); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm, field] {
        ui::Overlay::closeEntryOf(confirm, field->text().trimmed());
    });
    QObject::connect(field, &QLineEdit::returnPressed, confirm, &QPushButton::click);
    focusSoon(field);
    return d;
}

Dialog warningDialog(const QString &nickname)
{
    Dialog d =
        makeDialog("warnDialog", kAmber, bidi::rtlArgs(QString::fromUtf8(kWarnTitle), {nickname}));
    auto *field = new QPlainTextEdit(d.box);
    field->setObjectName(QStringLiteral("warningText"));
    field->setPlaceholderText(QString::fromUtf8(kWarnHint));
    // Tab moves on to the buttons instead of inserting a tab character.
    field->setTabChangesFocus(true);
    const QFontMetricsF fm(field->font());
    // Room for three lines plus 44 of slack around them: with a line spacing of 20 that is 60 + 44
    // = 104.
    field->setFixedHeight(int(fm.lineSpacing() * kWarningLines) + 2 * kPad);
    // Typing stops at the limit; a longer paste is cut there.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
        const QString text = field->toPlainText();
        if (text.size() <= kWarningMax)
            return;
        // setPlainText emits textChanged again and re-enters this handler; the text is then
        // exactly 500 long, so the second pass returns at the check above. A paste that makes the
        // text 620 long loses the last 120.
        field->setPlainText(text.left(kWarningMax));
        // Replacing the text puts the cursor back at the start, and typing would go on there.
        field->moveCursor(QTextCursor::End);
    });
    d.column->addWidget(field);
    QPushButton *cancel = addButton(d, "cancelButton", kCancel, "text");
    QPushButton *send = addButton(d, "sendButton", kWarnSend, "filled");
    QObject::connect(cancel, &QPushButton::clicked, cancel,
                     [cancel] { ui::Overlay::closeEntryOf(cancel); });
    QObject::connect(send, &QPushButton::clicked, send, [send, field] {
        ui::Overlay::closeEntryOf(send, field->toPlainText().trimmed());
    });
    focusSoon(field);
    return d;
}

// choice carries the starting values in and the answers out. The chips write kind and minutes into
// it as they are clicked, so on cancel it may hold changes; askBan then ignores it.
Dialog banDialog(const QString &nickname, const std::shared_ptr<BanChoice> &choice)
{
    Dialog d =
        makeDialog("banDialog", kRed, bidi::rtlArgs(QString::fromUtf8(kBanTitle), {nickname}));

    auto chipRow = [&](const char *label) {
        d.column->addWidget(fieldLabel(label, d.box));
        auto *row = new QHBoxLayout;
        row->setSpacing(kChipGap);
        d.column->addLayout(row);
        // Each row has its own group, so picking a duration does not uncheck the kind. The layout
        // only arranges the chips; the group is what keeps a single one checked.
        auto *group = new QButtonGroup(d.box);
        group->setExclusive(true);
        return std::pair{row, group};
    };
    auto addChip = [&](QHBoxLayout *row, QButtonGroup *group, const QString &name,
                       const QString &text, bool on) {
        auto *chip = new QPushButton(text, d.box);
        chip->setObjectName(name);
        chip->setCheckable(true);
        chip->setChecked(on);
        chip->setProperty("banChoice", true);
        group->addButton(chip);
        row->addWidget(chip);
        return chip;
    };

    auto [kindRow, kindGroup] = chipRow(kBanKind);
    for (const auto &[kind, label] : kKinds) {
        QPushButton *chip = addChip(kindRow, kindGroup, QStringLiteral("kind_") + kind,
                                    QString::fromUtf8(label), choice->kind == QLatin1String(kind));
        const QString value = QString::fromLatin1(kind);
        // A chip only ever sets its own value.
        QObject::connect(chip, &QPushButton::clicked, chip,
                         [choice, value] { choice->kind = value; });
    }
    kindRow->addStretch(1);
    auto [durationRow, durationGroup] = chipRow(kBanDuration);
    for (const Choice &c : kDurations) {
        // Two empty optionals compare equal, so the permanent chip is checked when minutes is
        // empty, with no special case.
        QPushButton *chip = addChip(durationRow, durationGroup, QString::fromLatin1(c.name),
                                    QString::fromUtf8(c.label), choice->minutes == c.minutes);
        const std::optional<int> minutes = c.minutes;
        QObject::connect(chip, &QPushButton::clicked, chip,
                         [choice, minutes] { choice->minutes = minutes; });
    }
    durationRow->addStretch(1);

    d.column->addWidget(fieldLabel(kBanReason, d.box));
    auto *field = new QLineEdit(choice->reason, d.box);
    field->setObjectName(QStringLiteral("banReason"));
    field->setMaxLength(kBanReasonMax);
    d.column->addWidget(field);

    QPushButton *cancel = addButton(d, "cancelButton", kCancel, "text");
    auto *confirm = new QPushButton(QString::fromUtf8(kBanConfirm), d.box);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setProperty("tilmoButton", QStringLiteral("danger"));
    d.buttons->addWidget(confirm);
    // False here and true on confirm; a dismissed dialog gives an invalid value, whose toBool is
    // also false, so askBan needs only one test.
    QObject::connect(cancel, &QPushButton::clicked, cancel,
                     [cancel] { ui::Overlay::closeEntryOf(cancel, false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm, field, choice] {
        // The reason is written before the close, because the close ends the wait in askBan and
        // the choice is read after that.
        choice->reason = field->text().trimmed();
        ui::Overlay::closeEntryOf(confirm, true);
    });
    return d;
}

// Missing fields of the reply get a fallback text, and a missing nickname falls back to the one
// passed in. The full form differs from the short one by a selectable address and a copy button.
Dialog userInfoDialog(const UserInfoReply &reply, const QString &nickname, UserInfoForm form)
{
    Dialog d = makeDialog("userInfoDialog", kCyan, QString::fromUtf8(kInfoTitle));
    const QString name = reply.nickname().value_or(nickname);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(kLineGap);
    auto line = [&](const char *objectName, const QString &text, qreal size, int weight) {
        auto *label = new QLabel(text, d.box);
        label->setObjectName(QString::fromLatin1(objectName));
        label->setWordWrap(true);
        label->setFont(theme::cairo(size, weight));
        lines->addWidget(label);
        return label;
    };
    auto labelled = [](const char *pattern, const QString &value) {
        return bidi::rtlArgs(QString::fromUtf8(pattern), {value});
    };
    line("infoName", labelled(kInfoName, name), kNameSize, 700);
    // Staff copy the address from this line: it stays free of direction marks.
    QLabel *ip =
        line("infoIp", QString::fromUtf8(kInfoIp) + reply.ip().value_or(QString::fromUtf8(kNoIp)),
             kLineSize, 400);
    if (form == UserInfoForm::Full)
        ip->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line("infoCountry",
         labelled(kInfoCountry, reply.country().value_or(QString::fromUtf8(kNoCountry))), kLineSize,
         400);
    // Tells only whether a device is on record; its identifier is not shown.
    line("infoDevice",
         labelled(kInfoDevice, QString::fromUtf8(reply.hasDevice() ? kHasDevice : kNoDevice)),
         kDeviceSize, 400);
    d.column->addLayout(lines);
    if (form == UserInfoForm::Full) {
        QPushButton *copy = addButton(d, "copyNameButton", kCopyName, "text");
        // name is captured by value because the click comes after this function has returned. It
        // is the name shown above, so the copied text matches the dialog.
        QObject::connect(copy, &QPushButton::clicked, copy, [copy, name] {
            QGuiApplication::clipboard()->setText(name);
            ui::Overlay::closeEntryOf(copy);
        });
    }
    QPushButton *close = addButton(d, "closeButton", kClose, "filled");
    QObject::connect(close, &QPushButton::clicked, close,
                     [close] { ui::Overlay::closeEntryOf(close); });
    return d;
}
} // namespace

QCoro::Task<std::optional<QString>> askKickReason(QWidget *context, QString nickname)
{
    const QVariant result = co_await showDialog(context, kickDialog(nickname));
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<std::optional<QString>> askWarning(QWidget *context, QString nickname)
{
    const QVariant result = co_await showDialog(context, warningDialog(nickname));
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<std::optional<BanChoice>> askBan(QWidget *context, QString nickname)
{
    // Every opening starts from a nickname ban of 15 minutes with the default reason.
    auto choice = std::make_shared<BanChoice>();
    choice->kind = QStringLiteral("nickname");
    choice->minutes = 15;
    choice->reason = QString::fromUtf8(kDefaultBanReason);
    // The handlers and this coroutine share ownership of choice, so it is still there after the
    // dialog and its handlers are gone.
    const QVariant result = co_await showDialog(context, banDialog(nickname, choice));
    if (!result.toBool())
        co_return std::nullopt;
    co_return *choice;
}

QCoro::Task<> showUserInfo(QWidget *context, UserInfoReply reply, QString nickname,
                           UserInfoForm form)
{
    co_await showDialog(context, userInfoDialog(reply, nickname, form));
}

QCoro::Task<> showUserInfoDialog(QPointer<VoiceRoomState> state, QPointer<QWidget> context,
                                 QString sessionId, QString nickname, UserInfoForm form)
{
    if (!state)
        co_return;
    // The request runs before anything opens, so there is no dialog to update or close if it
    // fails.
    const std::optional<UserInfoReply> reply = co_await state->userInfo(sessionId);
    // The room or the window may have gone during the request, so both pointers are checked again
    // before they are used.
    if (!reply || !state || !state->mounted() || !context)
        co_return;
    co_await showUserInfo(context, *reply, nickname, form);
}

} // namespace tilmo
