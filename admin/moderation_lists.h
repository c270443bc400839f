#pragma once

#include "admin/lazy_rows.h"
#include "admin/painted_list.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

// The moderation tab's two lists, painted as they come into view: the users present now, each
// with its sanction and text-mute buttons, and the current bans with their unban button.
namespace tilmo::admin {

namespace moderationlists {
inline constexpr int kSessionRowHeight = 58;
inline constexpr int kBanRowHeight = 54;
inline constexpr int kRowGap = 6;
inline constexpr int kPadStart = 12;
inline constexpr int kPadEnd = 8;
inline constexpr int kButton = 34;
inline constexpr int kButtonGap = 4;
inline constexpr int kTextGap = 8;
inline constexpr qreal kRowRadius = 12;
inline constexpr qreal kNameSize = 14;
inline constexpr qreal kLineSize = 11.5;
inline constexpr int kUnbanPadX = 12;
inline constexpr qreal kDisabledOpacity = 0.45;
inline constexpr qreal kHoverAlpha = 0.16;
} // namespace moderationlists

// One present user as its row draws it.
struct SessionRow
{
    QJsonObject record; // handed on as received
    QString nickname;
    QColor nameColor;
    QString details; // the role title, then the address and country when there is one
};
SessionRow sessionRow(const QJsonObject &record);

class SessionList : public PaintedList
{
    Q_OBJECT
public:
    enum class Action { Sanction, Mute };

    explicit SessionList(QWidget *parent = nullptr);
    // The rows of these records, each made when it is first needed.
    void setSessions(QList<QJsonObject> records, bool maySanction, bool mayMute);
    void setRows(QList<SessionRow> rows, bool maySanction, bool mayMute);
    void setBusy(bool busy);
    int rowCount() const { return rows_.size(); }
    const SessionRow &row(int i) const { return rows_.at(i); }
    // How many rows were made so far.
    int madeRows() const { return rows_.made(); }
    QList<Action> actionsOf(int row) const;

Q_SIGNALS:
    void actionTapped(const QJsonObject &session, tilmo::admin::SessionList::Action action);

protected:
    int count() const override { return rows_.size(); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter &p, int row, const QRect &box, int hovered) const override;
    QList<Target> targets(int row, const QRect &box) const override;
    void activate(int row, int id) override;

private:
    LazyRows<SessionRow> rows_;
    bool maySanction_ = false;
    bool mayMute_ = false;
    bool busy_ = false;
};

// One current ban as its row draws it.
struct BanRow
{
    QJsonObject record;
    QString title;    // the target's nickname, or the kind
    QString subtitle; // the kind, " • " and the reason
};
BanRow banRow(const QJsonObject &record);

class BanList : public PaintedList
{
    Q_OBJECT
public:
    explicit BanList(QWidget *parent = nullptr);
    // The rows of these records, each made when it is first needed.
    void setBans(QList<QJsonObject> records);
    void setRows(QList<BanRow> rows);
    void setBusy(bool busy);
    int rowCount() const { return rows_.size(); }
    const BanRow &row(int i) const { return rows_.at(i); }
    int madeRows() const { return rows_.made(); }

Q_SIGNALS:
    void unbanTapped(const QJsonObject &ban);

protected:
    int count() const override { return rows_.size(); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter &p, int row, const QRect &box, int hovered) const override;
    QList<Target> targets(int row, const QRect &box) const override;
    void activate(int row, int id) override;

private:
    QRect unbanRect(int width) const; // logical
    LazyRows<BanRow> rows_;
    bool busy_ = false;
};

} // namespace tilmo::admin
