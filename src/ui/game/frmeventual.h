#pragma once

// TfrmEventual ("Eventual-Zugfolgen"): the sequences of one game in a table,
// the chosen one in a notation of its own. In view mode it shows the
// member's own recorded sequences; in accept mode the opponent's proposed
// ones, and accepts the chosen one up to the move selected in its notation,
// which must leave the member to move. Every position the dialog's notation
// reaches is handed to showPosition, so that the game board behind shows it.
// It opens modal to its game window without blocking; the window adds the
// accepted moves after the dialog has closed.

#include "chess/schachbrett.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace qv::widgets {
class TNotation;
}

namespace qv::ui {

class TfrmEventual : public QDialog {
    Q_OBJECT
public:
    enum class Mode { View, Accept };

    // lines: proposed lines, or the member's rows ("index;" + record).
    // board/zug/moveNumber: where the sequences start; userWhite: the
    // member's colour, for the accept rule.
    TfrmEventual(Mode mode, const QStringList& lines, const chess::TSchachbrett& board,
                 const chess::TZug& zug, int moveNumber, const chess::TFischerInfo* fischerInfo,
                 bool userWhite, QWidget* parent = nullptr);
    ~TfrmEventual() override;

    std::function<void(const chess::TSchachbrett& board, const chess::TZug& zug)> showPosition;

    int rowCount() const;
    void selectRow(int row);
    // The id of the chosen row; empty when none is chosen.
    QString selectedId() const;
    // 0-based index of the notation's current move in the sequence; -1 at
    // the start position.
    int selectedIndex() const;
    widgets::TNotation* notation() const { return m_notation; }

    // "bis zum ausgewählten Zug annehmen": refused with the accept rule's
    // notice, else sequenceAccepted and the dialog closes.
    void btnAnnehmenClick();

Q_SIGNALS:
    void sequenceAccepted(const QString& id, int lastIndex);

private:
    void rowChosen();
    void positionChanged();

    Mode m_mode;
    QStringList m_lines;
    chess::TSchachbrett m_board;
    chess::TZug m_zug;
    int m_moveNumber;
    chess::TFischerInfo m_fischer;
    bool m_hasFischer = false;
    bool m_userWhite;
    bool m_rowBroken = false; // the chosen line had moves that could not be added
    QTableWidget* m_grid = nullptr;
    widgets::TNotation* m_notation = nullptr;
    QLabel* m_lblErklaerung = nullptr;
    QPushButton* m_btnAnnehmen = nullptr;
    QPushButton* m_btnAbbrechen = nullptr;
};

} // namespace qv::ui
