#pragma once

// The tune composer: a keyboard strip on which a click adds a note. The
// horizontal position x gives the frequency x * 3 + 40 Hz; the note lasts as
// long as the mouse button was held (at least kMinNoteMs, at most the
// tune's cap), and the tone sounds meanwhile.

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::ui {

inline constexpr int kMinNoteMs = 50;

// Frequency of horizontal position x on the keyboard strip.
constexpr int KeyboardFrequency(int x)
{
    return x * 3 + 40;
}

// The strip itself: reports the position under the mouse and the held notes.
class TSpeakerKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit TSpeakerKeyboard(QWidget* parent = nullptr);
    QSize sizeHint() const override;

Q_SIGNALS:
    void hovered(int frequency);
    void noteAdded(int frequency, int durationMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_pressedFrequency = 0;
    QElapsedTimer m_held;
};

class TfrmSpeakerSound : public QDialog {
    Q_OBJECT
public:
    // signalNo 0 to 9 offers "Standard setzen" (the default tune of that
    // signal; 0 has none of its own and gets signal 1's).
    TfrmSpeakerSound(const QString& tune, int signalNo, QWidget* parent = nullptr);

    QString tune() const;
    void addNote(int frequency, int durationMs);
    void btnStandardClick();

    // Opens the composer; `then` gets the edited tune on OK.
    static void edit(QWidget* parent, const QString& tune, int signalNo,
                     std::function<void(const QString&)> then);

private:
    int m_signalNo;
    QLineEdit* edTune = nullptr;
    QLabel* lbFrequenz = nullptr;
    TSpeakerKeyboard* pnlKeyboard = nullptr;
    QPushButton* btnStandard = nullptr;
    QPushButton* btnLoeschen = nullptr;
    QPushButton* btnAbspielen = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbbrechen = nullptr;
};

} // namespace qv::ui
