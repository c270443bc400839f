#pragma once

#include "admin/admin_kit.h"
#include "admin/lazy_rows.h"
#include "admin/painted_list.h"
#include "admin/vip_accounts.h"

#include <QColor>
#include <QJsonObject>
#include <QList>

// The VIP tab's account rows, painted as they come into view: framed avatar, name with badge
// and status pill, the room/role/counts line, the payment note, and the row's actions.
namespace tilmo::admin {

struct VipRow
{
    QJsonObject record; // handed on as received
    VipAccountView view;
    QString roleTitle; // the role's title, or its raw code
};

// A record's row: its view and its role's title.
VipRow vipRow(const QJsonObject &record);

enum class VipRowAction { Profile, Grant, Revoke };

struct VipPill
{
    QString text;
    QColor color;
};
// `forDisplay` isolates dates and values for the bidirectional layout, so a date keeps its
// order and a Latin name does not pull the numbers beside it out of place.
VipPill vipStatusPill(const VipAccountView &view, bool forDisplay = false);
// "الغرفة: … • الرتبة: … • 👁 … • ❤️ …"; a missing value shows as
// "—".
QString vipDetailsLine(const VipRow &row, bool forDisplay = false);

namespace viprows {
inline constexpr quint32 kGreen = kit::kEmerald;
inline constexpr quint32 kAmber = palette::kAmberSun;
inline constexpr quint32 kRed = kit::kErrorRed;
inline constexpr quint32 kNone = kit::kDim;
inline constexpr quint32 kPlainTop = 0xCC16102A;
inline constexpr quint32 kPlainEnd = 0xCC0E091E;
inline constexpr quint32 kPlainBorder = kit::kDivider;
inline constexpr qreal kPlainBorderWidth = 1.0;
inline constexpr qreal kActiveBorderWidth = 1.3;
inline constexpr qreal kActiveBorderAlpha = 0.78;
inline constexpr qreal kRadius = 16;
inline constexpr quint32 kRenew = 0xFF0EA5E9;
inline constexpr quint32 kActivate = 0xFFD97706;
inline constexpr quint32 kRevoke = kit::kRed;
inline constexpr quint32 kNote = kit::kGold;
inline constexpr int kAvatar = 54;
inline constexpr int kPad = 12;
inline constexpr int kGap = 10;
inline constexpr int kLine = 22;
inline constexpr int kIconButton = 32;
inline constexpr int kButtonHeight = 32;
inline constexpr int kButtonPadX = 12;
inline constexpr int kPillPadX = 8;
inline constexpr int kPillHeight = 20;
inline constexpr int kNarrow = 560; // below it the actions take a line of their own
inline constexpr qreal kNameSize = 14;
inline constexpr qreal kTextSize = 11.5;
inline constexpr qreal kButtonTextSize = 12;
inline constexpr qreal kDisabledOpacity = 0.45;
inline constexpr qreal kPillEdgeAlpha = 0.6;
inline constexpr qreal kPillFillAlpha = 0.14;
inline constexpr qreal kRoundEdgeAlpha = 0.5;
inline constexpr qreal kRoundFillAlpha = 0.12;
inline constexpr qreal kHoverFillAlpha = 0.24;
inline constexpr int kRoundIconInset = 7;
} // namespace viprows

class VipRowList : public PaintedList
{
    Q_OBJECT
public:
    explicit VipRowList(QWidget *parent = nullptr);

    // The rows of these records, each made when it is first needed.
    void setAccounts(QList<QJsonObject> records, QString baseUrl);
    void setRows(QList<VipRow> rows, QString baseUrl);
    void setBusy(bool busy);
    int rowCount() const { return rows_.size(); }
    const VipRow &row(int i) const { return rows_.at(i); }
    int madeRows() const { return rows_.made(); }
    // The actions a row offers, in order.
    QList<VipRowAction> actionsOf(int row) const;

Q_SIGNALS:
    void actionTapped(const QJsonObject &account, tilmo::admin::VipRowAction action);

protected:
    int count() const override { return rows_.size(); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter &p, int row, const QRect &box, int hovered) const override;
    QList<Target> targets(int row, const QRect &box) const override;
    void activate(int row, int id) override;

private:
    struct Geometry
    {
        QRect avatar;
        QRect text; // the text column
        bool pillWraps = false;
        QList<QRect> actions; // logical, in the order of actionsOf
        int height = 0;
    };
    Geometry geometry(int row, int width) const;

    LazyRows<VipRow> rows_;
    QString baseUrl_;
    bool busy_ = false;
};

} // namespace tilmo::admin
