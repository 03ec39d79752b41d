/*
 * Builds the language dialog, whose texts show both languages at once by reading each key under
 * index 0 and index 1. It also gives a helper that opens the dialog without blocking and reports
 * the choice, and a function that swaps Qt's own translation catalogue. A button sets m_chosen and
 * accepts the dialog, and reject is overridden, so only a button can end it. OpenLanguageDialog
 * reads chosenIndex in the finished handler, updates the table and saves "lang" only when the
 * choice differs, then calls the continuation.
 */
#include "ui/main/langsel.h"

#include "app/language.h"
#include "ui/main/dialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// Reads a text in a given language without changing the table's choice
// for longer than the lookup.
QString textIn(app::LanguageTable& table, int index, const QString& key)
{
    // The index is put back after the lookup so the caller's current language stays in force; with
    // LanguageIndex 1, textIn(table, 0, key) reads index 0's text and leaves the index at 1.
    const int saved = table.LanguageIndex;
    table.LanguageIndex = index;
    const QString text = table.LookupText(key);
    table.LanguageIndex = saved;
    return text;
}

} // namespace

TfrmLangSel::TfrmLangSel(app::LanguageTable& table, bool firstStart, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLangSel"));
    setWindowTitle(textIn(table, 0, QStringLiteral("langsel")) + QStringLiteral(" / ") +
                   textIn(table, 1, QStringLiteral("langsel")));
    // Without the close and help buttons, the two language buttons are the only way out, which
    // matches reject doing nothing.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    m_first = new QLabel(textIn(table, 0, QStringLiteral("langselfirst")) + QLatin1Char('\n') +
                             textIn(table, 1, QStringLiteral("langselfirst")),
                         this);
    m_first->setObjectName(QStringLiteral("lbFirst"));
    m_first->setVisible(firstStart);
    layout->addWidget(m_first);
    auto* text = new QLabel(textIn(table, 0, QStringLiteral("langseltxt")) + QLatin1Char('\n') +
                                textIn(table, 1, QStringLiteral("langseltxt")),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    m_german = new QPushButton(textIn(table, 0, QStringLiteral("langselbtn")), this);
    m_german->setObjectName(QStringLiteral("btnDeutsch"));
    m_english = new QPushButton(textIn(table, 1, QStringLiteral("langselbtn")), this);
    m_english->setObjectName(QStringLiteral("btnEnglish"));
    buttons->addWidget(m_german);
    buttons->addWidget(m_english);
    layout->addLayout(buttons);

    connect(m_german, &QPushButton::clicked, this, [this] {
        m_chosen = 0;
        accept();
    });
    connect(m_english, &QPushButton::clicked, this, [this] {
        m_chosen = 1;
        accept();
    });
}

void TfrmLangSel::reject()
{
    // Escape and the window manager's close do nothing: a language must be chosen.
}

TfrmLangSel* OpenLanguageDialog(QWidget* parent, app::LanguageTable& table, bool firstStart,
                                std::function<void(int lang)> writeLang,
                                std::function<void(int chosen)> then)
{
    auto* dialog = new TfrmLangSel(table, firstStart, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The handler holds the table by reference, so the table must outlive the dialog, which
    // deletes itself on close.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &table, writeLang, then](int) {
        const int chosen = dialog->chosenIndex();
        // chosen is -1 when no button was pressed; then nothing is written, and `then` still gets
        // -1.
        if (chosen >= 0 && chosen != table.LanguageIndex) {
            table.LanguageIndex = chosen;
            // The stored value is one-based: index 0 is written as 1 and index 1 as 2.
            if (writeLang) writeLang(chosen + 1);
        }
        if (then) then(chosen);
    });
    // open() shows the dialog window-modal and returns at once; the choice arrives later through
    // finished.
    dialog->open();
    return dialog;
}

bool InstallQtTranslations(int languageIndex)
{
    // One catalogue for the whole run: the language changes only with a
    // restart.
    static QTranslator* installed = nullptr;
    // An earlier catalogue is removed and freed first, so a call with a non-German index also
    // uninstalls German.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Only index 0 has a catalogue; any other index keeps Qt's built-in English and returns false.
    if (languageIndex != 0) return false;
    auto* translator = new QTranslator;
    // If Qt's German catalogue is not in Qt's translations directory, the translator is freed and
    // nothing stays installed.
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace qv::ui
