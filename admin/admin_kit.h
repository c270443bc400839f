#pragma once

#include "platform/ui/palette.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLayout;

// What every tab of the administration panel shares: its colours and sizes, in one table, and
// the context a tab opens its dialogs in. The pieces the tabs are made of have their own files:
// admin_roles (role colours and titles), section_card (the titled card and the tab page),
// fit_scroll, admin_switch, admin_buttons, admin_text_field, admin_dialog, confirm_dialog and
// text_edit_dialog; wrapping rows are the app's flow layout (platform/ui/flow_layout).
namespace tilmo::admin {

// What a tab needs besides the state.
struct AdminPanelContext
{
    // The panel itself; dialogs open on the overlay it stands in.
    QPointer<QWidget> host;
};

namespace kit {
// A colour of the palette with another opacity (0 to 255).
constexpr quint32 tint(quint32 argb, quint32 alpha)
{
    return (argb & 0x00FFFFFFu) | (alpha << 24);
}

inline constexpr quint32 kGold = palette::kGold;
inline constexpr quint32 kGoldPale = palette::kGoldPale;
inline constexpr quint32 kGoldButton = palette::kGoldDeep;
inline constexpr quint32 kGoldEdge = palette::kGoldEdge;
inline constexpr quint32 kGoldFaint = palette::kGoldFaint;
inline constexpr quint32 kGoldHaze = palette::kGoldHaze;
inline constexpr quint32 kGoldFill = tint(palette::kGold, 0x55); // selected chips and tiles
inline constexpr quint32 kOnGoldButton = 0xFF16082C;             // text on the gold buttons
inline constexpr quint32 kRed = palette::kRose;
inline constexpr quint32 kRedEdge = tint(palette::kRose, 0x88);
inline constexpr quint32 kGreen = palette::kSuccess;
inline constexpr quint32 kOrange = palette::kWarning;
inline constexpr quint32 kWhite = palette::kTextPrimary;
inline constexpr quint32 kDim = tint(palette::kTextPrimary, 0x8A); // white at 54 %
inline constexpr quint32 kSoft = palette::kTextSecondary;          // white at 70 %
inline constexpr quint32 kMuted = palette::kTextMuted;             // white at 60 %
inline constexpr quint32 kRowFill = tint(palette::kTextPrimary, 0x22);
inline constexpr quint32 kEmerald = 0xFF10B981;  // subscriptions running, the end-date box
inline constexpr quint32 kErrorRed = 0xFFEF4444; // the error banner, ended subscriptions
// The panel's violet edges: cards, unselected chips and tiles, dividers.
inline constexpr quint32 kViolet = 0xFFA855F7;
inline constexpr quint32 kCardEdge = tint(kViolet, 0x55);
inline constexpr quint32 kChipEdge = tint(kViolet, 0x44);
inline constexpr quint32 kDivider = tint(kViolet, 0x33);
inline constexpr quint32 kDialogFill = 0xFF14092B;
inline constexpr quint32 kDialogGoldEdge = palette::kGoldEdge;
inline constexpr quint32 kDialogRedEdge = kRedEdge;
inline constexpr quint32 kFieldFill = 0xFF0B041C;
inline constexpr quint32 kFieldEdge = palette::kGoldHaze;
// A list takes at most this many entries of a reply (a search reaches the others); past it,
// it says so under the list.
inline constexpr int kListBound = 5000;
inline constexpr int kTabPadding = 14;
inline constexpr int kCardGap = 12;
inline constexpr const char *kCancel = "إلغاء";
inline constexpr const char *kConfirm = "تأكيد";
inline constexpr const char *kSave = "حفظ";
} // namespace kit

// The line under a list cut at kListBound: how many it shows of how many.
QString listBoundNote(qsizetype shown, qsizetype total);

// A label that shows its text as the characters it is (server texts, nicknames), wrapping.
QLabel *plainLabel(const QString &text, quint32 color, qreal size, int weight);

// Removes every item of a layout and deletes its widgets once control returns to the event
// loop (rows rebuilt from a click on one of them).
void clearLayout(QLayout *layout);

} // namespace tilmo::admin
