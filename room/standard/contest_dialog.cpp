/*
 * Builds the dialog in which staff start a contest, name a winner or end the running one. The
 * constructor lays everything out from the contest record and the users present at that moment;
 * mode and duration then live in form_, the typed texts in their fields. Each server action goes
 * through run(), which admits one request at a time, and runPending(), which awaits it and either
 * shows the refusal or emits finished(). openContestDialog() puts the dialog on the window's
 * overlay and closes it on that signal.
 */
#include "room/standard/contest_dialog.h"

#include "platform/base/async.h"
#include "platform/base/bidi_text.h"
#include "platform/ui/clear_scroll.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/palette.h"
#include "platform/ui/style_rules.h"
#include "room/state/room_roles.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tilmo {

namespace contestdialog {
constexpr const char *kTitle = "إدارة المسابقات";
constexpr const char *kRunning = "مسابقة جارية: %1";
constexpr const char *kPrize = "الجائزة: %1";
constexpr const char *kPickWinner = "اختيار الفائز سريعاً:";
constexpr const char *kDraw = "سحب عشوائي 🎲";
constexpr const char *kEnd = "إنهاء / إخفاء المسابقة";
constexpr const char *kNewContest = "بدء مسابقة جديدة:";
constexpr const char *kQuizChip = "سؤال وجواب";
constexpr const char *kRaffleChip = "سحب عشوائي";
constexpr const char *kQuizLabel = "السؤال أو التحدي";
constexpr const char *kRaffleLabel = "عنوان السحب";
constexpr const char *kPrizeLabel = "الجائزة";
constexpr const char *kSeconds = "%1 ثانية";
constexpr const char *kClose = "إغلاق";
constexpr const char *kStart = "بدء المسابقة";
constexpr const char *kDefaultPrize = "جائزة ملكية 👑";
constexpr int kContentWidth = 430;
constexpr int kChipColumns = 3;
constexpr int kGap = 10;
// Also part of the overlay width in openContestDialog(), so the frame's padding does not eat into
// the content's width.
constexpr int kPad = 18;
constexpr int kBoxPad = 12;
constexpr int kMaxHeight = 620;
constexpr quint32 kBoxFill = palette::kGoldHaze;
constexpr quint32 kBoxBorder = palette::kGoldFaint;
constexpr qreal kBoxRadius = 14;
constexpr quint32 kHeading = palette::kGoldPale;
constexpr quint32 kEndColor = palette::kDanger;
constexpr quint32 kErrorColor = palette::kRoseText;
} // namespace contestdialog

using namespace contestdialog;

namespace {
// The eight colours are matched to their places by number, and %4, %5 and %6 belong together with
// the order of the arguments below. Gold (%4) serves both the checked chip and the running prize,
// and %6 both the text and the border of the end button.
QString styleRules()
{
    return QStringLiteral("QLabel#contestHeading { color: %1; }"
                          "QPushButton#contestChip { background: %2; color: white; "
                          "border: 1px solid %3; border-radius: 14px; padding: 6px 12px; }"
                          "QPushButton#contestChip:checked { background: %4; color: %5; }"
                          "QLabel#contestRunningPrize { color: %4; }"
                          "QPushButton#endContest { background: transparent; color: %6; "
                          "border: 1px solid %6; border-radius: 12px; padding: 8px 14px; "
                          "font-weight: 800; }"
                          "QFrame#contestDivider { background: %7; }"
                          "QLabel#contestError { color: %8; }")
        .arg(ui::css(kHeading), ui::css(palette::kGlassFill), ui::css(palette::kGoldSoft),
             ui::css(palette::kGold), ui::css(palette::kOnGold), ui::css(kEndColor),
             ui::css(palette::kLine), ui::css(kErrorColor));
}
const ui::StyleRules kStyleRules(&styleRules);
} // namespace

// Prefills the form from the last record, whether or not that contest still runs. A record with a
// title but no prize and no mode gives that title, the default prize and the quiz mode. The
// duration is not read from the record.
ContestForm contestFormFrom(const std::optional<ContestInfo> &record)
{
    ContestForm form;
    form.mode = QString::fromLatin1(contest::kQuiz);
    form.prize = QString::fromUtf8(kDefaultPrize);
    if (record) {
        form.title = record->title();
        if (record->has(QStringLiteral("prize")))
            form.prize = record->prize();
        if (record->has(QStringLiteral("mode")))
            form.mode = record->mode();
    }
    return form;
}

// The caller supplies the random engine, so one with a fixed seed makes the draw repeatable.
std::optional<PresenceUser> drawContestWinner(const QList<PresenceUser> &users,
                                              std::mt19937 &random)
{
    if (users.isEmpty())
        return std::nullopt;
    // Both ends are included, hence size() - 1: three users give 0, 1 or 2. An empty list would
    // make the range 0 to -1, so the check above must come first.
    std::uniform_int_distribution<qsizetype> pick(0, users.size() - 1);
    return users.at(pick(random));
}

namespace {

QLabel *heading(const char *text, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QStringLiteral("contestHeading"));
    label->setFont(theme::cairo(14, 900));
    return label;
}

// Chips are checkable from the start, for the mode and duration rows. Those that act at once, the
// draw and the user chips, switch that off after the call.
QPushButton *chip(const QString &text, QWidget *parent, const char *icon = nullptr)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("contestChip"));
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(theme::cairo(12.5, 800));
    // The icon is rendered at the parent's pixel ratio so it stays sharp on a dense screen;
    // without a parent the ratio is 1.
    if (icon)
        b->setIcon(QIcon(ui::iconPixmap(QString::fromLatin1(icon), 16, ui::argb(palette::kGold),
                                        parent ? parent->devicePixelRatioF() : 1.0)));
    return b;
}

QLineEdit *field(const QString &text, QWidget *parent)
{
    auto *f = new QLineEdit(text, parent);
    f->setLayoutDirection(Qt::RightToLeft);
    return f;
}

} // namespace

ContestDialog::ContestDialog(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
    , form_(contestFormFrom(state->effects().contest()))
    , makeRandom_([] { return std::mt19937(std::random_device{}()); })
{
    setObjectName(QStringLiteral("contestDialog"));
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new ui::DialogFrame(this);
    outer->addWidget(frame);
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(kPad, kPad, kPad, kPad);
    frameColumn->setSpacing(kGap);

    auto *titleRow = new QHBoxLayout;
    auto *trophy = new QLabel(frame);
    trophy->setPixmap(ui::iconPixmap(QStringLiteral("emoji_events"), 24, ui::argb(palette::kGold),
                                     devicePixelRatioF()));
    auto *title = new QLabel(QString::fromUtf8(kTitle), frame);
    title->setFont(theme::cairo(18, 900));
    titleRow->addWidget(trophy);
    titleRow->addWidget(title, 1);
    frameColumn->addLayout(titleRow);

    auto *scroll = new QScrollArea(frame);
    ui::makeClearScroll(scroll);
    auto *content = new QWidget(scroll);
    // 430 wide where the window allows, narrower on a phone rather than cut at the sides.
    content->setMaximumWidth(kContentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);

    // The record is read during construction only. The click handlers capture their own copies or
    // ask the state again, so none of them depends on this reference later.
    const std::optional<ContestInfo> &record = state_->effects().contest();
    // A record that is not active, such as one already decided, gives no running panel and no end
    // button, just the form below.
    if (record && record->isTrue(QStringLiteral("active"))) {
        // The running contest's own framed panel, on the shared panel frame.
        auto *box = new ui::DialogFrame(
            {ui::argb(kBoxFill), {}, ui::argb(kBoxBorder), 1, kBoxRadius}, content);
        box->setObjectName(QStringLiteral("runningContest"));
        auto *boxColumn = new QVBoxLayout(box);
        // The content sits inside the 1-px edge.
        boxColumn->setContentsMargins(kBoxPad + 1, kBoxPad + 1, kBoxPad + 1, kBoxPad + 1);
        // Outside text as plain text.
        auto *running =
            new QLabel(bidi::rtlArgs(QString::fromUtf8(kRunning), {record->title()}), box);
        // QLabel guesses the format by default and would read a title containing HTML as markup.
        running->setTextFormat(Qt::PlainText);
        running->setWordWrap(true);
        running->setFont(theme::cairo(13.5, 800));
        auto *prize = new QLabel(bidi::rtlArgs(QString::fromUtf8(kPrize), {record->prize()}), box);
        prize->setTextFormat(Qt::PlainText);
        prize->setFont(theme::cairo(12.5, 700));
        prize->setObjectName(QStringLiteral("contestRunningPrize"));
        boxColumn->addWidget(running);
        boxColumn->addWidget(prize);
        boxColumn->addWidget(heading(kPickWinner, box));
        auto *chips = new QGridLayout;
        chips->setSpacing(6);
        auto *draw = chip(QString::fromUtf8(kDraw), box, "casino");
        draw->setCheckable(false);
        // Added first, so it takes the grid's first cell; being in chips_ also means setBusy()
        // disables it along with the user chips.
        chips_ << draw;
        connect(draw, &QPushButton::clicked, this, [this] {
            QPointer<VoiceRoomState> s = state_;
            // Each press gets a new engine, by default seeded from std::random_device.
            std::mt19937 random = makeRandom_();
            // Draws from everyone present at the time of the press, not from the chips, which show
            // the list as it was when the dialog was built and stop at kShownUsers.
            const auto winner = drawContestWinner(state_->presence().users(), random);
            if (!winner)
                return; // an empty room: nothing to draw from
            run([s, winner]() -> QCoro::Task<bool> {
                // The call gives no yes or no to pass on, so finishing without a failure counts as
                // success and the true below closes the dialog.
                co_await s->declareContestWinner(*winner);
                co_return true;
            });
        });
        const QList<PresenceUser> &users = state_->presence().users();
        // Shows at most kShownUsers people; anyone beyond that can win only through the draw.
        for (qsizetype i = 0; i < users.size() && i < contest::kShownUsers; ++i) {
            // A copy, because the room's list may change while the dialog is open: the chip must
            // still stand for the person whose name it bears.
            const PresenceUser user = users.at(i);
            auto *c = chip(user.text(QStringLiteral("nickname")), box);
            c->setCheckable(false);
            chips_ << c;
            connect(c, &QPushButton::clicked, this, [this, user] {
                QPointer<VoiceRoomState> s = state_;
                run([s, user]() -> QCoro::Task<bool> {
                    co_await s->declareContestWinner(user);
                    co_return true;
                });
            });
        }
        // Fills the rows from the draw chip on: with three columns, index 4 lands in row 1, column
        // 1.
        for (int i = 0; i < chips_.size(); ++i)
            chips->addWidget(chips_.at(i), i / kChipColumns, i % kChipColumns);
        boxColumn->addLayout(chips);
        column->addWidget(box);
        // Created only for an active contest, which is why setBusy() tests end_ before using it.
        end_ = new QPushButton(QString::fromUtf8(kEnd), content);
        end_->setObjectName(QStringLiteral("endContest"));
        end_->setCursor(Qt::PointingHandCursor);
        connect(end_, &QPushButton::clicked, this, [this] {
            QPointer<VoiceRoomState> s = state_;
            run([s]() -> QCoro::Task<bool> {
                co_await s->endContest();
                co_return true;
            });
        });
        column->addWidget(end_);
        auto *divider = new QFrame(content);
        divider->setFixedHeight(1);
        divider->setObjectName(QStringLiteral("contestDivider"));
        column->addWidget(divider);
    }

    column->addWidget(heading(kNewContest, content));
    auto *modeRow = new QHBoxLayout;
    for (const auto &[text, mode] :
         {std::pair{kQuizChip, contest::kQuiz}, std::pair{kRaffleChip, contest::kRaffle}}) {
        auto *c = chip(QString::fromUtf8(text), content);
        // syncChips() compares this property with form_.mode to find the checked chip, so it must
        // hold the same string that setMode() gets.
        c->setProperty("mode", QString::fromLatin1(mode));
        connect(c, &QPushButton::clicked, this,
                [this, m = QString::fromLatin1(mode)] { setMode(m); });
        modes_ << c;
        modeRow->addWidget(c);
    }
    modeRow->addStretch(1);
    column->addLayout(modeRow);
    // Left without text here: its wording depends on the mode and is set by syncChips() at the end
    // of the constructor.
    titleLabel_ = new QLabel(content);
    titleLabel_->setFont(theme::cairo(12.5, 700));
    title_ = field(form_.title, content);
    title_->setObjectName(QStringLiteral("contestTitle"));
    column->addWidget(titleLabel_);
    column->addWidget(title_);
    auto *prizeLabel = new QLabel(QString::fromUtf8(kPrizeLabel), content);
    prizeLabel->setFont(theme::cairo(12.5, 700));
    prize_ = field(form_.prize, content);
    prize_->setObjectName(QStringLiteral("contestPrize"));
    column->addWidget(prizeLabel);
    column->addWidget(prize_);
    auto *durationRow = new QHBoxLayout;
    for (int seconds : contest::kDurations) {
        auto *c =
            chip(bidi::rtlArgs(QString::fromUtf8(kSeconds), {QString::number(seconds)}), content);
        // The counterpart of the mode property above, compared with form_.seconds.
        c->setProperty("seconds", seconds);
        connect(c, &QPushButton::clicked, this, [this, seconds] { setSeconds(seconds); });
        durations_ << c;
        durationRow->addWidget(c);
    }
    durationRow->addStretch(1);
    column->addLayout(durationRow);
    column->addStretch(1);
    ui::setClearContent(scroll, content);
    // A long form scrolls within this height, while the error and the buttons, which sit in the
    // frame's own column, stay in view.
    scroll->setMaximumHeight(kMaxHeight);
    frameColumn->addWidget(scroll, 1);
    // Above the buttons, outside the scroll: a refusal is read where the user pressed.
    error_ = new QLabel(frame);
    error_->setObjectName(QStringLiteral("contestError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    frameColumn->addWidget(error_);

    auto *buttons = new QHBoxLayout;
    close_ = new QPushButton(QString::fromUtf8(kClose), frame);
    close_->setProperty("tilmoButton", QStringLiteral("text"));
    start_ = new QPushButton(QString::fromUtf8(kStart), frame);
    start_->setObjectName(QStringLiteral("startContest"));
    start_->setProperty("tilmoButton", QStringLiteral("filled"));
    start_->setIcon(QIcon(ui::iconPixmap(QStringLiteral("play_arrow"), 18,
                                         ui::argb(palette::kTextPrimary), devicePixelRatioF())));
    buttons->addStretch(1);
    buttons->addWidget(close_);
    buttons->addWidget(start_);
    frameColumn->addLayout(buttons);
    // Closing does not wait for a request: setBusy() leaves this button enabled, so the dialog can
    // go away while runPending() is suspended.
    connect(close_, &QPushButton::clicked, this, [this] { Q_EMIT finished(); });
    connect(start_, &QPushButton::clicked, this, [this] {
        // The texts are copied at the press, so typing on while the server answers does not change
        // what was sent.
        ContestStart request{form_.mode, title_->text(), prize_->text(), form_.seconds};
        // Trimming serves this test only: a title of blanks is refused, but any other goes out
        // just as typed.
        if (request.title.trimmed().isEmpty())
            return; // nothing to ask yet; the dialog stays
        QPointer<VoiceRoomState> s = state_;
        // Here the server call's own result is passed on: false keeps the dialog open, though
        // without an error line.
        run([s, request]() -> QCoro::Task<bool> {
            co_return co_await s->startContest(request.mode, request.title, request.prize,
                                               request.seconds);
        });
    });
    // Brings the chips and the title label in line with the prefilled form before the first show.
    syncChips();
}

void ContestDialog::setMode(const QString &mode)
{
    form_.mode = mode;
    syncChips();
}

void ContestDialog::setSeconds(int seconds)
{
    form_.seconds = seconds;
    syncChips();
}

// Makes the chips follow form_, never the other way round. A press on a chip that is already
// checked unchecks it in Qt before clicked arrives; this sets it back, so the chosen one cannot be
// switched off. A duration that matches no chip leaves the whole row unchecked.
void ContestDialog::syncChips()
{
    for (QPushButton *c : modes_)
        c->setChecked(c->property("mode").toString() == form_.mode);
    for (QPushButton *c : durations_)
        c->setChecked(c->property("seconds").toInt() == form_.seconds);
    titleLabel_->setText(
        QString::fromUtf8(form_.mode == QLatin1String(contest::kQuiz) ? kQuizLabel : kRaffleLabel));
}

// Locks what would send a request; the fields and the mode and duration chips stay usable during
// the wait.
void ContestDialog::setBusy(bool busy)
{
    busy_ = busy;
    for (QPushButton *b : chips_)
        b->setEnabled(!busy);
    if (end_)
        end_->setEnabled(!busy);
    start_->setEnabled(!busy);
}

// A request that comes while another runs is dropped, not queued. The check has to precede the
// assignment to pending_: replacing the callable would destroy the captures that the running
// coroutine still refers to.
void ContestDialog::run(std::function<QCoro::Task<bool>()> request)
{
    if (busy_)
        return;
    // Kept here while it runs: the request's coroutine lives in this callable.
    pending_ = std::move(request);
    detach(runPending());
}

// Does the waiting for run() and turns the outcome into what the user sees: an error line, a
// closed dialog or, on a plain false, just the buttons enabled again.
QCoro::Task<> ContestDialog::runPending()
{
    // Both pointers are taken before the wait, as local copies that turn null when their object is
    // deleted. After the wait state_ itself may be read only if the dialog still exists.
    QPointer<ContestDialog> self = this;
    QPointer<VoiceRoomState> state = state_;
    // Set before the first suspension, so a second press already finds the dialog busy.
    setBusy(true);
    // Clears the refusal of an earlier attempt, which would otherwise stand beside the new one's
    // wait.
    error_->hide();
    // The dialog waits for the server: a refusal keeps what was typed.
    const auto outcome = co_await attempt(pending_());
    // Must stay the first thing after the wait: everything below touches members.
    if (!self)
        co_return;
    setBusy(false);
    if (outcome.failed()) {
        // The dialog may outlive the room state, so this is checked apart from self; the error
        // line below does not need the state.
        if (state)
            state->report(outcome.failure());
        // In the room banner's words, which turn known refusals into Arabic.
        error_->setText(VoiceRoomState::bannerText(outcome.failure()));
        error_->show();
        co_return;
    }
    if (outcome.value())
        Q_EMIT finished();
}

// Does nothing for a visitor, for a null state or where the context has no overlay. The role is
// checked here as well as in the banner, so a caller that shows its own button is covered too.
QCoro::Task<> openContestDialog(VoiceRoomState *state, QWidget *context)
{
    if (!state || state->presence().myRole() == RoomRole::Visitor)
        co_return;
    ui::Overlay *overlay = ui::Overlay::of(context);
    if (!overlay)
        co_return;
    auto *dialog = new ContestDialog(state);
    // The dialog is also the context object, so the connection ends with it and the captured
    // pointer is not used after its deletion.
    QObject::connect(dialog, &ContestDialog::finished, dialog,
                     [dialog] { ui::Overlay::closeEntryOf(dialog); });
    ui::OverlayOptions options;
    // Comes to 430 + 2 * 18 + 16 = 482, so the content can reach its full 430 inside the frame's
    // padding.
    options.maxWidth = contestdialog::kContentWidth + 2 * contestdialog::kPad + 16;
    co_await overlay->show(dialog, options);
}

} // namespace tilmo
