#pragma once

// Helpers of the live window and the clocks that tests and the wiring use.

#include <QString>
#include <QStringList>

#include <functional>

namespace qv::app {
struct AppState;
}

namespace qv::ui {

// Plays the clocks' low-time tone (frequency, milliseconds) instead of the
// speaker; for tests.
void SetClockToneHandler(std::function<void(int hz, int ms)> handler);
// Plays the live window's sound event (signal 6) instead of the settings'
// signal; for tests.
void SetLiveSignalHandler(std::function<void(int signal)> handler);

// Whole seconds from referenceTime to now (both TDateTime); 0 when the
// reference lies ahead.
int ElapsedSecondsSince(double referenceTime, double now);

// The chat lines Enter sends from the live window's message box: the last
// ten non-empty lines, trimmed, each as a private message to the opponent.
QStringList PrivateChatRequests(const QString& boxText, const QString& opponent);

// The text the live window shows at the end of a live game.
QString LiveEndText(const QString& result, int reason, const QString& nick, const QString& white,
                    const QString& black, const QString& opponent);

// Writes the preference settings (the rapid panel and the live options).
void SaveGameSettings(app::AppState& state);

} // namespace qv::ui
