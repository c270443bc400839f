#pragma once

#include "platform/base/bidi_text.h"
#include "shell/lobby_routes.h"
#include "shell/session_records.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QAction;
class QScrollArea;
class QToolButton;

namespace tilmo {

class LobbyCard;
class LobbyGrid;
class LobbyOnlinePill;
class LobbyProgressBar;

namespace lobby {
inline constexpr int kWideFrom = 760;
inline constexpr int kThreeColumnsFrom = 1100;
inline constexpr int kTwoColumnsFrom = 680;
inline constexpr const char *kSearchHint = "ابحث عن غرفة بالاسم...";
inline constexpr const char *kOnlineText = "%1 متصل";
inline constexpr const char *kRefreshTip = "تحديث الغرف";
inline constexpr const char *kAboutTip = "عن التطبيق";
inline constexpr const char *kErrorLine = "تعذر الاتصال بالسيرفر: %1";
inline constexpr const char *kEmpty = "لا توجد غرف متاحة حالياً";
inline constexpr const char *kKickedPrefix = "تم طردك";
inline constexpr const char *kKickedTitle = "تم طردك من الغرفة";
inline constexpr const char *kSessionEndedTitle = "انتهت الجلسة";
inline constexpr const char *kRoomLine = "الغرفة: %1";
inline constexpr const char *kOk = "موافق";
} // namespace lobby

// The home screen: the rooms of the backend with a search, the online total, refresh and
// about, and every room visit: sign-in, the room, and afterwards a reload and, after a
// forced exit, the reason.
class Lobby : public QWidget
{
    Q_OBJECT
public:
    explicit Lobby(QWidget *parent = nullptr);
    ~Lobby() override;

    const QList<RoomInfo> &rooms() const { return rooms_; }
    QString errorText() const { return errorText_; }
    bool loading() const { return loading_; }
    QString query() const { return query_; }
    void setQuery(const QString &text);

    QList<RoomInfo> filteredRooms() const;
    // Over all loaded rooms, whatever the search.
    int totalOnline() const;
    bool isWide() const { return width() >= lobby::kWideFrom; }
    int gridAreaWidth() const;
    int columns() const { return columnsFor(gridAreaWidth()); }
    static int columnsFor(int gridWidth);
    // At most the first few hundred of the filtered rooms get a card.
    QList<LobbyCard *> cards() const;
    bool showsEmptyText() const;

    // Reloads the rooms; also the refresh button and every return from a room.
    QCoro::Task<> load();
    // One room visit: sign-in screen, then the room, then reload and the exit reason.
    QCoro::Task<> login(RoomInfo room);
    // The sign-in callback: posts the body to "/login" and returns the session.
    static QCoro::Task<SessionInfo> signIn(LoginRequest body);
    // The title of the forced-exit dialog for a reason.
    static QString forcedExitTitle(const QString &reason);
    // The lobby's rules of the application style sheet.
    static QString styleRules();
    // The background as drawn, blurred: what the cards' frosted panels show.
    QPixmap frostedBackdrop() const;

Q_SIGNALS:
    void stateChanged();
    // A visit ended and its aftermath (reload started, dialog closed) is done.
    void visitFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void relayoutHeader();
    void placeSearch();
    void rebuildCards();
    QPixmap backdrop() const;

    QList<RoomInfo> rooms_;
    QString errorText_;
    bool loading_ = true;
    quint64 loadSerial_ = 0;
    QString query_;

    QWidget *header_;
    QLabel *logo_;
    // Holds the search's place in the wide header row. The field itself always stays a
    // child of the lobby: moved between parents it could stay blank after a room.
    QWidget *searchSlot_;
    QLineEdit *searchInput_;
    QAction *clearAction_;
    LobbyOnlinePill *onlinePill_;
    QToolButton *refreshButton_;
    QToolButton *aboutButton_;
    LobbyProgressBar *progress_;
    QLabel *errorLine_;
    QScrollArea *scroll_;
    LobbyGrid *grid_;
    QLabel *emptyText_;
    // The background and its frost, drawn once per size.
    mutable QPixmap backdrop_;
    mutable QPixmap frosted_;
    bool wideHeader_ = false;
    bool headerBuilt_ = false;
};

} // namespace tilmo
