#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace qv::app {
class LanguageTable;
}

namespace qv::ui {

// The language dialog: its texts in both languages at once, one button per
// language, no other way out. The first-start notice shows only at the
// first start.
class TfrmLangSel : public QDialog {
    Q_OBJECT
public:
    TfrmLangSel(app::LanguageTable& table, bool firstStart, QWidget* parent = nullptr);

    // 0 German, 1 English; -1 while nothing was chosen.
    int chosenIndex() const { return m_chosen; }

    QPushButton* germanButton() const { return m_german; }
    QPushButton* englishButton() const { return m_english; }
    QLabel* firstStartLabel() const { return m_first; }

    void reject() override;

private:
    int m_chosen = -1;
    QPushButton* m_german = nullptr;
    QPushButton* m_english = nullptr;
    QLabel* m_first = nullptr;
};

// Opens the dialog; once a language is chosen, sets it in the table and
// writes "lang" (1 German, 2 English) through `writeLang` when it differs
// from the current one, then calls `then` with the chosen index (0, 1).
TfrmLangSel* OpenLanguageDialog(QWidget* parent, app::LanguageTable& table, bool firstStart,
                                std::function<void(int lang)> writeLang,
                                std::function<void(int chosen)> then);

// Qt's own texts (the buttons of message boxes and file dialogs) in the
// program's language: German loads Qt's German catalogue when it is
// installed, any other choice keeps Qt's English. Returns true when a
// catalogue was loaded.
bool InstallQtTranslations(int languageIndex);

} // namespace qv::ui
