#pragma once

// The nine notification signals and the speaker tunes.
//
// A tune is "f,d/f,d/...": frequency in Hz and duration in ms (capped at
// 2000); frequency 0 is a pause; a note whose numbers do not parse is
// skipped. Tones are synthesised as PCM and played through Qt Multimedia
// without blocking the user interface; a machine without an audio device
// stays silent.

#include <QByteArray>
#include <QString>

#include <vector>

namespace qv::app {

struct TSettings;

struct Note {
    int frequency = 0; // Hz; 0 is a pause
    int duration = 0;  // ms, 0 ... 2000
    bool operator==(const Note&) const = default;
};

inline constexpr int kMaxNoteMs = 2000;
inline constexpr int kTuneSampleRate = 22050;

std::vector<Note> ParseTune(const QString& tune);

// Mono signed 16-bit PCM at kTuneSampleRate of the whole tune.
QByteArray RenderTune(const std::vector<Note>& notes, int sampleRate = kTuneSampleRate);

// Plays a tune text.
void PlaySpeakerTune(const QString& tune);

// Plays signal n (1 to 9) as `settings.ding[n-1]` says; out-of-range n is ignored.
void PlaySignal(const TSettings& settings, int n);

// The speaker tune field (second ";"-field) and WAV field (first) of a signal text.
QString TuneOfSignalText(const QString& text);
QString WavOfSignalText(const QString& text);

// False when there is no audio output device; PlaySignal then beeps
// instead of playing a file or a tune, and traces why.
bool AudioOutputAvailable();

// A tone that sounds while a key or button is held (the tune composer),
// at most kMaxNoteMs; StopHeldTone ends it early.
void StartHeldTone(int frequency);
void StopHeldTone();

// What PlaySignal would do, without playing (tests, the options dialog).
enum class SignalAction { None, Beep, Wav, Tune };
SignalAction ActionOfSignal(const TSettings& settings, int n);

} // namespace qv::app

namespace qv::app {

// The system beep lives in Qt Widgets, which this layer does not use; the
// program installs QApplication::beep here. Without one, a beep is a short tone.
void SetBeepHandler(void (*beep)());

} // namespace qv::app
