/*
 * Applies a language table to one window's controls. For each table entry, the key's part before
 * the first dot must name the window; the part after it picks either the window title or a child
 * object. The entry's text in the table's current language then goes to that object in the way its
 * Qt class takes text. KeepLabelsPlain runs before any check, so labels are switched to plain text
 * even when the window gets no texts. FillCountryList stands apart and fills a combo from the
 * country list of app::Language().
 */
#include "ui/main/translateform.h"

#include "app/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

namespace qv::ui {
namespace {

// The tab widget that shows `page`, if any (pages sit in its inner stack).
QTabWidget* tabWidgetOf(QWidget* page)
{
    // A page added to a QTabWidget is parented to the tab widget's inner QStackedWidget, so the
    // tab widget sits two parents up; any widget not in such a stack gives null and gets no text.
    QWidget* stack = page->parentWidget();
    if (!qobject_cast<QStackedWidget*>(stack)) return nullptr;
    return qobject_cast<QTabWidget*>(stack->parentWidget());
}

void translateControl(QObject* control, const QString& text)
{
    // The text is split up front for the kinds that take several parts; "Save^Write to disk" gives
    // "Save" and "Write to disk", and a text without '^' gives one part.
    const QStringList parts = text.split(QLatin1Char('^'));
    // Actions are not widgets, so they are handled before the QWidget cast; they take the whole
    // text, '^' included.
    if (auto* action = qobject_cast<QAction*>(control)) {
        action->setText(text);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(control);
    if (!widget) return;
    // Order matters: QRadioButton and QCheckBox derive from QAbstractButton, so they are tested
    // first and keep the whole text instead of the caption^hint split.
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        menu->setTitle(text);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        radio->setText(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(parts.value(0));
        // An empty or missing hint keeps whatever tool tip the button had before.
        if (!parts.value(1).isEmpty()) button->setToolTip(parts.value(1));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Clearing resets the current index, so it is read first; for "Choose^Red^Green" the items
        // become Red and Green, and a previous selection of 1 stays on Green. Items stop at the
        // first empty part.
        const int selected = combo->currentIndex();
        combo->clear();
        for (int i = 1; i < parts.size() && !parts[i].isEmpty(); ++i)
            combo->addItem(parts[i]);
        // The first part is the text shown until something is chosen.
        if (selected >= 0 && selected < combo->count()) {
            combo->setCurrentIndex(selected);
        } else {
            // No previous selection, or an index beyond the new items, leaves the combo unselected
            // and shows the first part, as edit text when the combo is editable and as placeholder
            // otherwise.
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->setEditText(parts.value(0));
            else
                combo->setPlaceholderText(parts.value(0));
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // Without the property the group box takes the whole text as its title, '^' included.
        if (!group->property("radioGroup").toBool()) {
            group->setTitle(text);
            return;
        }
        group->setTitle(parts.value(0));
        // Only direct children are renamed, in the order findChildren returns them; surplus
        // buttons keep their text and surplus parts are unused.
        const auto buttons = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < buttons.size() && i + 1 < parts.size(); ++i)
            buttons[i]->setText(parts[i + 1]);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (QTabWidget* tabs = tabWidgetOf(widget)) {
        // Reached only by widgets that none of the casts above matched; indexOf gives the page's
        // own tab.
        tabs->setTabText(tabs->indexOf(widget), text);
    }
}

} // namespace

void TranslateForm(const QString& windowName, QWidget* window)
{
    TranslateForm(windowName, window, app::Language());
}

void KeepLabelsPlain(QWidget* window)
{
    if (!window) return;
    // Labels show what members and the server wrote, and Qt's AutoText
    // would read anything that looks like markup as rich text (pictures
    // read from the viewer's disk, links). The few labels that carry markup
    // of our own are set to rich text where they are made.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
    // findChildren does not return the window itself, so a window that is itself a label is
    // checked on its own.
    if (auto* label = qobject_cast<QLabel*>(window); label && label->textFormat() == Qt::AutoText)
        label->setTextFormat(Qt::PlainText);
}

void TranslateForm(const QString& windowName, QWidget* window, const app::LanguageTable& table)
{
    KeepLabelsPlain(window);
    // Only language indices 0 and 1 are read from an entry's text.
    if (!window || table.LanguageIndex < 0 || table.LanguageIndex > 1) return;
    for (const app::TCompos& entry : table.entries()) {
        const QStringList parts = entry.key.split(QLatin1Char('.'));
        // Keys read "Window.Control": with key "frmMain.btnOK" and window name "FRMMAIN" the entry
        // matches and "btnOK" is looked up.
        if (parts.value(0).compare(windowName, Qt::CaseInsensitive) != 0) continue;
        const QString name = parts.value(1);
        const QString& text = entry.text[table.LanguageIndex];
        if (name.compare(QLatin1String("FRMCAPTION"), Qt::CaseInsensitive) == 0) {
            window->setWindowTitle(text);
            continue;
        }
        // Object names are compared case-insensitively, as the table's keys are.
        QObject* control = nullptr;
        // The whole tree is searched anew for each entry, and the first match in findChildren
        // order wins, so of two objects with the same name only one gets the text.
        const auto all = window->findChildren<QObject*>();
        for (QObject* o : all) {
            if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                control = o;
                break;
            }
        }
        // An entry whose name matches no object is skipped without notice.
        if (control) translateControl(control, text);
    }
}

void FillCountryList(QComboBox* combo, QStringList& codes)
{
    // Stays -1 when no country has code "GER", and the selection is then left as addItem left it.
    int german = -1;
    for (const auto& c : app::Language().Countries()) {
        // codes gets one entry per added item, in the same order.
        combo->addItem(c.name, c.slot);
        codes.append(c.code);
        if (c.code == QLatin1String("GER")) german = combo->count() - 1;
    }
    if (german >= 0) combo->setCurrentIndex(german);
}

} // namespace qv::ui
