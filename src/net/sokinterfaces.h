#pragma once

// What the connection needs from windows, as small interfaces that ui
// implements and tests fake. Every method has a harmless default so that a
// headless caller (qvtool sync) implements only what it shows; replies for a
// window that is not open are dropped by returning false / doing nothing.

#include <QString>
#include <QStringList>

#include <optional>

namespace qv::net {

// The status window: connection progress lines.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    // Replaces the current line and adds it to the memo (creates the window).
    virtual void setLine(const QString&) {}
    // Adds text to the current line and the memo.
    virtual void append(const QString&) {}
    // Shows the OK button: the user reads the result and closes.
    virtual void finish() {}
    // Closes the window unless it waits for OK.
    virtual void close() {}
};

// The modal wait dialog of one request (login check, profile, templates).
class WaitDialog {
public:
    virtual ~WaitDialog() = default;
    virtual bool exists() const { return false; }
    virtual void setText(const QString&) {}
    // The reply the dialog keeps for its owner (user profile).
    virtual void keepPayload(const QString&) {}
    // Ends the dialog with OK (true) or No (false).
    virtual void end(bool) {}
};

// The notice window TfrmMeldung: server notices.
class NoticeWindow {
public:
    virtual ~NoticeWindow() = default;
    virtual void show(const QString&) {}
};

// Everything else the dispatcher and the jobs route to windows.
class WindowRoutes {
public:
    virtual ~WindowRoutes() = default;

    // --- main window
    // Connect button, icons and the menu items that need a link; on false
    // also the cleared user list and "chverbgetrennt" in the chat.
    virtual void connectedChanged(bool) {}
    virtual void showMessage(const QString&) {}
    virtual bool askYesNo(const QString&) { return false; }
    virtual void showAccountLine(const QString&) {}
    virtual void refreshGameList() {}
    virtual void refreshMailIndicators() {}
    // End of a full synchronisation: shows the incoming challenges; true
    // when the user answered any (then job 9 sends the answers).
    virtual bool showIncomingChallenges() { return false; }
    virtual void showNewChallengesButton() {}
    virtual void showChallenges() {}
    virtual void showChatJoinPanel() {}
    // The main window's live-challenge box.
    virtual bool acceptsLiveChallenges() { return true; }
    // The program ends (server order, refused stored login).
    virtual void terminate(int) {}
    // The stored login was refused and cleared: write the preferences.
    virtual void writePreferences() {}
    // The new-version answer: copy and start the updater; false when it
    // could not be started ("msgUpdateError" is shown by the caller).
    virtual bool startUpdater() { return false; }

    // --- live games and live challenges
    virtual void liveChallenge(const QString& /*challenger*/, const QString& /*colour*/,
                               const QString& /*startPosition*/, bool /*chess960*/,
                               const QString& /*description*/) {}
    virtual void liveChallengeWithdrawn() {}
    // STR/LNO while the outgoing-challenge dialog is open: true when it was.
    virtual bool outgoingChallengeAnswered(bool /*accepted*/, const QStringList& /*fields*/) { return false; }
    virtual void LiveShowWith(const QString& /*opponent*/, bool /*iAmWhite*/, const QString& /*backRank*/,
                              bool /*chess960*/, int /*seconds*/) {}
    virtual void OtherZug(const QString&) {}
    virtual void CheckMyZug(const QString&) {}
    virtual void StopSpiel() {}
    virtual void LiveSpielEnde(const QString& /*result*/, int /*reason*/) {}
    // LIS kinds 2 (position) and 4 (move) for the window observing that game.
    virtual void liveObserved(const QString& /*gameId*/, int /*kind*/, const QString& /*payload*/) {}

    // --- chat and users
    virtual void chatLine(const QString&) {}
    virtual void userListClear() {}
    virtual void userAdd(const QString& /*liveText*/, const QStringList& /*fields2to5*/) {}
    virtual void userLeft(const QString&) {}
    virtual void userLiveChanged(const QString& /*nick*/, const QString& /*liveText*/) {}
    virtual void userRoomChanged(const QString& /*nick*/, const QString& /*room*/) {}
    virtual void userDetails(const QStringList& /*cacheLines*/) {}

    // --- the sending dialog (challenge, vacation, open challenges)
    virtual bool sendingDialogOpen() { return false; }
    virtual void sendingDialogShow(const QString&) {}

    // --- game search and watching
    virtual void openGameView(const QString&, const QString&, const QString&, const QString&) {}
    // The game window loading a watched game: PSZ text; PSX finishes it.
    virtual void loadingGameText(const QString&) {}
    virtual void loadingGameDone() {}

    // --- mail and pinboard windows
    virtual void mailChanged() {}
    virtual void pinboardChanged() {}
    // --- mail templates (Part of the options): MVE and MVV rows.
    virtual void mailTemplate(const QString& /*eventName*/, int /*event*/, int /*withPgn*/,
                              int /*chosenTemplate*/) {}
    virtual void mailTemplateInfo(int /*event*/, int /*templateNo*/, const QString& /*templateName*/) {}

    // Commands whose payload only the receiving window reads (user search
    // rows, open challenges, search rows and pages, user information,
    // vacation list, think-time log): the code and the raw payload.
    virtual void windowCommand(const QString& /*code*/, const QString& /*payload*/) {}

    // The text a single-request job needs (search text, challenge text, a
    // game id ...); nullopt when its window or text is gone, which closes
    // the link instead of sending. A job whose request has no text (22, the
    // live game list) gets an empty text while its window is open.
    virtual std::optional<QString> jobArgument(int /*task*/) { return std::nullopt; }
};

} // namespace qv::net
