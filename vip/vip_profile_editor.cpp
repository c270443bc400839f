/*
 * Builds the profile editor as one dialog and runs it in a coroutine that lasts until the overlay
 * has closed it. The chosen values live in a state object shared by the click handlers: the chips
 * write into it at once, while the fields and switches are read into it just before a save.
 * Uploads and the save run as detached coroutines that share one busy flag, so they do not
 * overlap. They change the state first and then call the refresh step, which copies it to the
 * widgets. After waiting for a request they check that the dialog still exists before touching it.
 */
#include "vip/vip_profile_editor.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/base/failure_text.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paint.h"
#include "vip/vip_profile_view.h"
#include "vip/vip_profile_widgets.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tilmo::vipprofile {

namespace {

constexpr qreal kBorderAlpha = 0.75;
constexpr qreal kBorderWidth = 1.4;
constexpr qreal kEditorRadius = 22;
// Opacity of the fill behind a checked chip; its border takes the same colour in full.
constexpr qreal kChipSelectedAlpha = 0.32;

// Held by shared_ptr, because a detached upload or save can still be waiting when the dialog has
// gone and needs the state on its return.
struct EditorState
{
    // Starts as editsFor(record). The chips change effect and theme directly; the texts and the
    // two switches are overwritten by collect at a save.
    VipProfileEdits edits;
    // True while an upload or a save runs. Both kinds of click handler check it before starting,
    // and refresh disables their buttons from it.
    bool busy = false;
    // Progress, success or failure text of the last request; empty hides the line.
    QString status;
};

// The widgets the editor refreshes after each change of its state.
struct EditorWidgets
{
    // Becomes null when the dialog is destroyed. The raw pointers below belong to the same widget
    // tree and die with it, so they may be used only while this one is set.
    QPointer<QWidget> frame;
    // In the order of kEditorUploads: the click wiring pairs the two by index.
    QList<QPushButton *> uploads;
    QPushButton *save = nullptr;
    QLabel *status = nullptr;
    EditField *bio = nullptr;
    EditField *country = nullptr;
    EditField *age = nullptr;
    EditField *job = nullptr;
    EditField *quote = nullptr;
    EditField *songTitle = nullptr;
    Switch *vipOnly = nullptr;
    Switch *stealth = nullptr;
};

// The checked rule replaces just the background and the border; text colour, radius and padding
// carry over from the base rule.
QString chipStyle(const TilmoVipPalette &palette)
{
    return QStringLiteral(
               "QPushButton{background:rgba(255,255,255,15); color:white; border:1px solid "
               "rgba(255,255,255,40); border-radius:14px; padding:6px 12px;}"
               "QPushButton:checked{background:%1; border:1px solid %2;}")
        .arg(ui::css(ui::withAlpha(palette.gradStart, kChipSelectedAlpha)))
        .arg(ui::css(palette.gradStart));
}

// Returns a row of chips of which at most one is checked. `choose` gets the key, not the label, of
// a clicked chip. If `selected` matches no key, the row starts with nothing checked and the
// caller's value stays as it was until a click.
QWidget *chipRow(const QList<std::pair<QString, QString>> &choices, const QString &selected,
                 const TilmoVipPalette &palette, const QString &name,
                 std::function<void(QString)> choose, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *flow = new FlowRow(8, 8, false, row);
    auto *group = new QButtonGroup(row);
    group->setExclusive(true);
    for (const auto &[key, label] : choices) {
        auto *chip = new QPushButton(label, row);
        chip->setCheckable(true);
        chip->setChecked(key == selected);
        chip->setProperty("choiceKey", key);
        chip->setFont(ui::cairo(12, 700));
        chip->setStyleSheet(chipStyle(palette));
        chip->setCursor(Qt::PointingHandCursor);
        group->addButton(chip);
        // clicked is not emitted by the setChecked above, so building the row calls nothing.
        // `choose` and `key` are captured by copy because the handler outlives this loop.
        QObject::connect(chip, &QPushButton::clicked, chip, [choose, key] { choose(key); });
        flow->addWidget(chip);
    }
    return row;
}

// Returns the row and hands the switch itself back through `out`, since the caller has to read its
// state later. `out` must not be null.
QWidget *switchRow(const QString &title, const QString &subtitle, bool on, const QColor &onColor,
                   Switch **out, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const Qt::Alignment lead = Qt::AlignLeading | Qt::AlignVCenter;
    texts->addWidget(textLabel(title, ui::cairo(13, 800), Qt::white, row, true, lead));
    texts->addWidget(
        textLabel(subtitle, ui::cairo(11, 500), ui::withAlpha(Qt::white, 0.6), row, true, lead));
    // The texts take the spare width and wrap in it, which keeps the switch at its own size at the
    // row's end.
    line->addLayout(texts, 1);
    auto *sw = new Switch(onColor, row);
    sw->setChecked(on);
    // The switch is built without a text of its own, so assistive tools get the row's title as its
    // name.
    sw->setAccessibleName(title);
    line->addWidget(sw);
    *out = sw;
    return row;
}

} // namespace

// Shows nothing and completes at once when the view has gone or has no overlay. Both parameters
// are taken by value, because the coroutine stays suspended for as long as the dialog is open.
QCoro::Task<> runProfileEditor(QPointer<TilmoVipProfileView> view, VipProfileRecord record)
{
    ui::Overlay *overlay = view ? ui::Overlay::of(view) : nullptr;
    if (!overlay)
        co_return;
    const TilmoVipPalette &palette = record.palette();
    auto state = std::make_shared<EditorState>();
    state->edits = editsFor(record);
    auto w = std::make_shared<EditorWidgets>();

    ui::PanelStyle style;
    style.fill = ui::argb(kEditorFill);
    style.border = ui::withAlpha(palette.accent, kBorderAlpha);
    style.borderWidth = kBorderWidth;
    style.radius = kEditorRadius;
    // 470 + 52 = 522 wide. The overlay's maxWidth at the end uses the same sum, so the two have to
    // change together.
    auto *frame = new SizedDialogFrame(style, QSize(kEditorWidth + 52, 720));
    frame->setObjectName(QStringLiteral("profileEditor"));
    // With this direction Qt::AlignLeading means the right edge for the texts inside.
    frame->setLayoutDirection(Qt::RightToLeft);
    w->frame = frame;
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(20, 18, 20, 16);
    outer->setSpacing(12);
    outer->addWidget(textLabel(QString::fromUtf8("تعديل وتخصيص البروفايل الفاخر"),
                               ui::cairo(16, 900), palette.lightText, frame, true,
                               Qt::AlignLeading | Qt::AlignVCenter));

    auto *scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}") +
                          slimScrollBarRules());
    auto *content = new QWidget(scroll);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const Qt::Alignment lead = Qt::AlignLeading | Qt::AlignVCenter;

    column->addWidget(
        textLabel(QString::fromUtf8("⚡ أنيميشن الكارت (في البروفايل وقائمة المتواجدين):"),
                  ui::cairo(13, 800), Qt::white, content, true, lead));
    QList<std::pair<QString, QString>> effects;
    for (const VipCardEffect &e : vipCardEffects())
        effects.append({e.key, e.label});
    // The handler holds the shared state and writes the key at once, so collect does not have to
    // look for the checked chip.
    column->addWidget(chipRow(
        effects, state->edits.effect, palette, QStringLiteral("editorEffects"),
        [state](QString key) { state->edits.effect = key; }, content));
    column->addWidget(textLabel(QString::fromUtf8("🎨 خامة وإضاءة الكارت:"), ui::cairo(13, 800),
                                Qt::white, content, true, lead));
    QList<std::pair<QString, QString>> themes;
    for (const VipCardTheme &t : vipCardThemes())
        themes.append({t.key, t.label});
    column->addWidget(chipRow(
        themes, state->edits.theme, palette, QStringLiteral("editorThemes"),
        [state](QString key) { state->edits.theme = key; }, content));

    auto *uploads = new QWidget(content);
    auto *uploadFlow = new FlowRow(8, 8, false, uploads);
    for (const EditorUpload &u : kEditorUploads) {
        auto *b = new QPushButton(QString::fromUtf8(u.button), uploads);
        // Gives editorUpload_avatar, editorUpload_cover and editorUpload_song.
        b->setObjectName(QStringLiteral("editorUpload_") + QLatin1String(u.kind));
        b->setIcon(QIcon(ui::iconPixmap(QLatin1String(u.icon), 18, palette.gradStart, 2.0)));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral(
                "QPushButton{background:rgba(255,255,255,15); color:white; border:1px solid %1;"
                " border-radius:12px; padding:7px 12px;} "
                "QPushButton:disabled{color:rgba(255,255,255,"
                "90);}")
                .arg(ui::css(ui::withAlpha(palette.accent, 0.5))));
        uploadFlow->addWidget(b);
        w->uploads.append(b);
    }
    column->addWidget(uploads);

    // Starts empty, so the first refresh hides it and it takes no room between the upload buttons
    // and the fields.
    w->status =
        textLabel(QString(), ui::cairo(12.5, 700), ui::argb(kEditorStatus), content, true, lead);
    w->status->setObjectName(QStringLiteral("editorStatus"));
    column->addWidget(w->status);

    const VipProfileEdits &e = state->edits;
    w->bio = new EditField(QString::fromUtf8("نبذة عنك (الوصف)"), false, 3, content);
    w->bio->setText(e.bio);
    column->addWidget(w->bio);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(10);
    w->country = new EditField(QString::fromUtf8("الجنسية / البلد"), false, 1, content);
    w->country->setText(e.country);
    pair->addWidget(w->country, 1);
    w->age = new EditField(QString::fromUtf8("العمر"), true, 1, content);
    w->age->setText(e.age);
    // A fixed width here leaves the rest of the line to the country field, which has the stretch.
    w->age->setFixedWidth(96);
    pair->addWidget(w->age);
    column->addLayout(pair);
    w->job = new EditField(QString::fromUtf8("العمل / المجال"), false, 1, content);
    w->job->setText(e.job);
    column->addWidget(w->job);
    w->quote = new EditField(QString::fromUtf8("المقولة المفضلة"), false, 2, content);
    w->quote->setText(e.quote);
    column->addWidget(w->quote);
    w->songTitle = new EditField(QString::fromUtf8("اسم أغنية البروفايل"), false, 1, content);
    w->songTitle->setText(e.songTitle);
    column->addWidget(w->songTitle);

    auto *box = new QFrame(content);
    box->setObjectName(QStringLiteral("editorSwitches"));
    // The rule names the box by its id; without a selector the border and fill would also fall on
    // the labels and switches inside.
    box->setStyleSheet(QStringLiteral("#editorSwitches{border:1px solid rgba(255,255,255,36);"
                                      " border-radius:14px; background:rgba(255,255,255,8);}"));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 8, 12, 8);
    boxColumn->addWidget(switchRow(QString::fromUtf8("قفل الخاص عن غير الـ VIP والإدارة"),
                                   QString::fromUtf8("يمنع الزوار العاديين من مراسلتك على الخاص"),
                                   e.vipOnlyPrivate, palette.gradStart, &w->vipOnly, box));
    boxColumn->addWidget(switchRow(QString::fromUtf8("زيارة صامتة للبروفايلات (وضع الشبح)"),
                                   QString::fromUtf8("تصفح أي بروفايل دون ظهور اسمك في آخر الزوار"),
                                   e.stealthVisit, palette.gradStart, &w->stealth, box));
    column->addWidget(box);
    // Takes up the spare height, so the fields stay together at the top when the content is
    // shorter than the view.
    column->addStretch(1);
    // QScrollArea::setWidget turns the widget's background fill on, so the call that turns it off
    // again has to come after this one. The content's layout must also be in place by now.
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    // The stretch gives the scrolling part the height left by title and buttons, so saving stays
    // in reach without scrolling.
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *close = new QPushButton(QString::fromUtf8("إغلاق"), frame);
    close->setObjectName(QStringLiteral("editorClose"));
    w->save = new QPushButton(QString::fromUtf8("حفظ وتطبيق مباشر"), frame);
    w->save->setObjectName(QStringLiteral("editorSave"));
    w->save->setCursor(Qt::PointingHandCursor);
    w->save->setStyleSheet(QStringLiteral("QPushButton{background:%1; color:black; border:none; "
                                          "border-radius:12px; padding:9px 18px; "
                                          "font-weight:900;} QPushButton:disabled{background:%2;}")
                               .arg(ui::css(palette.gradStart))
                               .arg(ui::css(ui::withAlpha(palette.gradStart, 0.4))));
    actions->addWidget(close);
    actions->addWidget(w->save);
    outer->addLayout(actions);

    // Copies the state to the widgets; call it after changing busy or status. It returns early
    // once the dialog has gone, as the widget pointers are then dangling.
    auto refresh = [state, w] {
        if (!w->frame)
            return;
        for (QPushButton *b : w->uploads)
            b->setEnabled(!state->busy);
        w->save->setEnabled(!state->busy);
        w->status->setText(state->status);
        w->status->setVisible(!state->status.isEmpty());
    };
    refresh();
    // The fields and switches as they stand now.
    auto collect = [state, w] {
        // There is no check of the frame here, so this may run only while the dialog exists, as it
        // does in the save button's handler.
        VipProfileEdits &e = state->edits;
        e.bio = w->bio->text();
        e.country = w->country->text();
        e.age = w->age->text();
        e.job = w->job->text();
        e.quote = w->quote->text();
        e.songTitle = w->songTitle->text();
        e.vipOnlyPrivate = w->vipOnly->isChecked();
        e.stealthVisit = w->stealth->isChecked();
    };

    QObject::connect(close, &QPushButton::clicked, frame,
                     [frame] { ui::Overlay::closeEntryOf(frame); });

    // The lambda captures nothing and takes all it needs as parameters: captures would stay in the
    // closure, which can be gone while the coroutine waits, but parameters are copied into the
    // coroutine itself.
    auto upload = [](QPointer<TilmoVipProfileView> view, std::shared_ptr<EditorState> state,
                     std::shared_ptr<EditorWidgets> w, EditorUpload u,
                     std::function<void()> refresh) -> QCoro::Task<> {
        // Set before the first wait, so a second click finds it already true.
        state->busy = true;
        state->status = QString::fromUtf8(u.uploading);
        refresh();
        std::optional<QString> title;
        // Only the song sends a title: what stands in the field now, saved or not. " abc " goes
        // out as "abc", and blank text becomes kDefaultSongTitle. The pictures pass no title.
        if (QLatin1String(u.kind) == QLatin1String("song")) {
            const QString typed = w->songTitle->text().trimmed();
            title = typed.isEmpty() ? QString::fromUtf8(kDefaultSongTitle) : typed;
        }
        if (!view)
            co_return;
        auto stored = co_await attempt(view->pickAndUpload(QLatin1String(u.kind), title));
        // The dialog may have been closed during the upload; there is then nothing left to show
        // the result on.
        if (!w->frame)
            co_return;
        // There are three outcomes: a failure shows its text, true shows the done text, and false
        // clears the line without claiming success.
        if (stored.failed())
            state->status = failureTextForUser(stored.failure());
        else
            state->status = stored.value() ? QString::fromUtf8(u.done) : QString();
        state->busy = false;
        refresh();
    };
    for (int i = 0; i < w->uploads.size(); ++i) {
        // Copied per button, because the handler uses it long after this pass of the loop.
        const EditorUpload u = kEditorUploads[i];
        QObject::connect(w->uploads[i], &QPushButton::clicked, frame, [=] {
            if (!state->busy)
                detach(upload(view, state, w, u, refresh));
        });
    }

    // Sends the edits in one request. Success closes the dialog; failure shows the reason and
    // enables the buttons again, with the typed texts still in their fields. It takes parameters
    // instead of captures for the same reason as the upload.
    auto save = [](QPointer<TilmoVipProfileView> view, std::shared_ptr<EditorState> state,
                   std::shared_ptr<EditorWidgets> w,
                   std::function<void()> refresh) -> QCoro::Task<> {
        state->busy = true;
        refresh();
        if (!view)
            co_return;
        VipRequest request;
        request.path = QString::fromLatin1(kUpdatePath);
        request.data = profileUpdateRequest(state->edits);
        // QJsonObject keeps its keys sorted, so the order wanted in the body has to travel beside
        // it.
        request.keyOrder = profileUpdateKeys();
        auto sent = co_await attempt(view->call(std::move(request)));
        if (sent) {
            // View and frame are checked separately, as either may have gone during the wait. The
            // view is told even if the editor was closed meanwhile, because the edits are stored
            // by then.
            if (view)
                view->notifyProfileUpdated();
            if (w->frame)
                ui::Overlay::closeEntryOf(w->frame);
            // busy stays true on this path, so the buttons stay disabled while the dialog closes.
            co_return;
        }
        if (!w->frame)
            co_return;
        state->busy = false;
        state->status = failureTextForUser(sent.failure());
        refresh();
    };
    QObject::connect(w->save, &QPushButton::clicked, frame, [=] {
        if (state->busy)
            return;
        // Has to run before the save, which builds its request from the state and never reads the
        // fields.
        collect();
        detach(save(view, state, w, refresh));
    });

    ui::OverlayOptions options;
    options.maxWidth = kEditorWidth + 52;
    // Nothing follows the wait: the outcome has already gone out through the upload and save
    // coroutines.
    co_await overlay->show(frame, options);
}

} // namespace tilmo::vipprofile
