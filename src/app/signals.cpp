/*
 * Plays the nine notification signals according to each TSettings ding entry's type: a beep
 * through the installed handler, a WAV file through QSoundEffect, or a tune. A tune is read by
 * ParseTune, turned into mono 16-bit PCM by RenderTune and played by a self-deleting TonePlayer on
 * the default output. Every player is parented to the application instance and frees itself once
 * it stops, so no caller waits for a sound or owns one. The composer's held tone is one such
 * player, tracked by a guarded pointer so that a new tone stops the old one first.
 */
#include "app/signals.h"

#include "app/settings.h"
#include "app/trace.h"
#include "store/fields.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <cmath>
#include <numbers>

namespace qv::app {
namespace {

// Set by SetBeepHandler; while it is null, a beep is an 800 Hz, 100 ms tone instead.
void (*g_beep)() = nullptr;

QString field(const QString& text, int n)
{
    return QString::fromStdString(store::SplitField(text.toStdString(), ';', n));
}

// Plays one PCM buffer and deletes itself when the device has drained it.
class TonePlayer : public QObject {
public:
    // m_pcm is declared before m_buffer, so the buffer wraps bytes that already exist; the
    // application parent keeps the player alive after playPcm returns.
    TonePlayer(const QAudioDevice& device, const QAudioFormat& format, QByteArray pcm)
        : QObject(QCoreApplication::instance()), m_pcm(std::move(pcm)), m_buffer(&m_pcm),
          m_sink(device, format)
    {
        m_buffer.open(QIODevice::ReadOnly);
        // Idle means the buffer has been drained; stopping and deleteLater then free the sink, the
        // buffer and the samples together.
        QObject::connect(&m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State st) {
            if (st == QAudio::IdleState || st == QAudio::StoppedState) {
                m_sink.stop();
                deleteLater();
            }
        });
        m_sink.start(&m_buffer);
        // A sink that failed to start is freed at once rather than left to the state handler.
        if (m_sink.error() != QAudio::NoError) deleteLater();
    }

    // Stopping moves the sink to StoppedState, which runs the handler above and deletes the
    // player.
    void stop() { m_sink.stop(); }

private:
    QByteArray m_pcm;
    QBuffer m_buffer;
    QAudioSink m_sink;
};

// Becomes null by itself when the player deletes itself, so StopHeldTone does not reach a freed
// player.
QPointer<TonePlayer> g_heldTone;

TonePlayer* playPcm(const QByteArray& pcm)
{
    if (pcm.isEmpty() || !QCoreApplication::instance()) return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr; // no audio device: silence
    QAudioFormat format;
    format.setSampleRate(kTuneSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // This format matches RenderTune's output: one channel of signed 16-bit samples at
    // kTuneSampleRate. A device that cannot take it stays silent.
    if (!device.isFormatSupported(format)) return nullptr;
    return new TonePlayer(device, format, pcm);
}

void playWav(const QString& file)
{
    if (file.isEmpty() || !QFileInfo::exists(file) || !QCoreApplication::instance()) return;
    if (QMediaDevices::defaultAudioOutput().isNull()) return;
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    // The effect is parented to the application so it outlives this call, and it frees itself when
    // playing ends.
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(file));
    effect->play();
}

} // namespace

// Example: "440,200/0,100/x,5/880,3000/7" gives {440,200}, {0,100} and {880,2000}. "x,5" does not
// parse, the 3000 ms are capped at kMaxNoteMs, and "7" has no duration; fields after the second
// are ignored.
std::vector<Note> ParseTune(const QString& tune)
{
    std::vector<Note> notes;
    for (const QString& part : tune.split(QLatin1Char('/'))) {
        const QStringList nums = part.split(QLatin1Char(','));
        if (nums.size() < 2) continue;
        bool okF = false, okD = false;
        const int f = nums[0].trimmed().toInt(&okF);
        const int d = nums[1].trimmed().toInt(&okD);
        if (!okF || !okD || f < 0 || d < 0) continue;
        notes.push_back({f, std::min(d, kMaxNoteMs)});
    }
    return notes;
}

QByteArray RenderTune(const std::vector<Note>& notes, int sampleRate)
{
    qint64 total = 0;
    for (const Note& n : notes)
        total += static_cast<qint64>(n.duration) * sampleRate / 1000;
    QByteArray pcm;
    pcm.reserve(total * 2);
    for (const Note& n : notes) {
        // At 22050 Hz a 100 ms note gives 2205 samples; the product is taken in 64 bits because
        // sampleRate comes from the caller.
        const int samples = static_cast<int>(static_cast<qint64>(n.duration) * sampleRate / 1000);
        // A short fade at both ends keeps the tone free of clicks.
        const int fade = std::min(samples / 2, sampleRate / 500);
        for (int i = 0; i < samples; ++i) {
            double v = 0.0;
            if (n.frequency > 0) {
                // Amplitude is 0.3 of full scale; a pause (frequency 0) writes zero samples for
                // its whole duration.
                v = std::sin(2.0 * std::numbers::pi * n.frequency * i / sampleRate) * 0.3;
                if (i < fade)
                    v *= double(i) / fade;
                else if (i >= samples - fade)
                    v *= double(samples - 1 - i) / fade;
            }
            const auto s = static_cast<qint16>(std::lround(v * 32767.0));
            // The low byte comes first: the samples are little-endian.
            pcm.append(static_cast<char>(s & 0xFF));
            pcm.append(static_cast<char>((s >> 8) & 0xFF));
        }
    }
    return pcm;
}

void PlaySpeakerTune(const QString& tune)
{
    playPcm(RenderTune(ParseTune(tune)));
}

QString TuneOfSignalText(const QString& text)
{
    return field(text, 2);
}

QString WavOfSignalText(const QString& text)
{
    return field(text, 1);
}

SignalAction ActionOfSignal(const TSettings& settings, int n)
{
    // Any type other than 1, 2 or 3 plays nothing, whether it is 0 or kSignalTypeUnset when
    // nothing was stored.
    if (n < 1 || n > kSignalCount) return SignalAction::None;
    switch (settings.ding[n - 1].typ) {
    case 1:
        return SignalAction::Beep;
    case 2:
        return SignalAction::Wav;
    case 3:
        return SignalAction::Tune;
    default:
        return SignalAction::None;
    }
}

bool AudioOutputAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

void StartHeldTone(int frequency)
{
    StopHeldTone();
    // The previous tone is stopped first, so only one held tone sounds, and a frequency of 0 or
    // less just stops. A tone lasts at most kMaxNoteMs, 44100 samples at the default rate.
    if (frequency > 0) g_heldTone = playPcm(RenderTune({{frequency, kMaxNoteMs}}));
}

void StopHeldTone()
{
    if (g_heldTone) g_heldTone->stop();
    g_heldTone = nullptr;
}

void PlaySignal(const TSettings& settings, int n)
{
    // A std::exception thrown while playing is traced rather than passed to the caller.
    try {
        SignalAction action = ActionOfSignal(settings, n);
        if (action == SignalAction::None) return;
        // The index is in range here because ActionOfSignal returns None for any n outside 1 to 9.
        const QString& text = settings.ding[n - 1].text;
        if ((action == SignalAction::Wav || action == SignalAction::Tune) &&
            !AudioOutputAvailable()) {
            // A member who chose a sound still hears that something happened.
            WriteTrace(
                QStringLiteral("PlaySignal: no audio device, signal %1 falls back to the beep")
                    .arg(n));
            action = SignalAction::Beep;
        }
        switch (action) {
        case SignalAction::Beep:
            if (g_beep)
                g_beep();
            else
                PlaySpeakerTune(QStringLiteral("800,100"));
            break;
        case SignalAction::Wav:
            playWav(WavOfSignalText(text));
            break;
        case SignalAction::Tune:
            PlaySpeakerTune(TuneOfSignalText(text));
            break;
        case SignalAction::None:
            break;
        }
    } catch (const std::exception& e) {
        WriteTrace(QStringLiteral("Exception PlaySignal - ") + QString::fromUtf8(e.what()));
    }
}

void SetBeepHandler(void (*beep)())
{
    g_beep = beep;
}

} // namespace qv::app
