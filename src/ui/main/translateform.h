#pragma once

// Sets the texts of one window from the language table: every entry of
// the section named like the window's objectName, in table order. Name
// "FRMCAPTION" is the window title; any other name is a control:
// push and tool buttons take "caption^hint" (a non-empty hint becomes the
// tool tip), combo boxes "text^item^item..." (selection kept), radio groups
// (a QGroupBox with the property "radioGroup" set) "title^button^button...",
// radio buttons, check boxes, group boxes, labels, tab pages, menus and
// menu actions the whole text. Unknown names and other kinds are left alone.

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

namespace qv::app {
class LanguageTable;
}

namespace qv::ui {

// TranslateForm first sets every label of the window that is still in
// Qt's AutoText to plain text (KeepLabelsPlain): no text from a member or
// the server is ever read as markup. A label with markup of our own is set
// to Qt::RichText before, and escapes what it shows.
void KeepLabelsPlain(QWidget* window);
void TranslateForm(const QString& windowName, QWidget* window);
void TranslateForm(const QString& windowName, QWidget* window, const app::LanguageTable& table);

// Fills `combo` with the country names of the current language and `codes`
// with their three-letter codes (each item's data is the table slot) and
// selects "GER".
void FillCountryList(QComboBox* combo, QStringList& codes);

} // namespace qv::ui
