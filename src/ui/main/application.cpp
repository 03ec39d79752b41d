/*
 * Runs every event delivery inside a catch, so an exception escaping any handler is traced to the
 * trace directory (the start-up working directory unless set) and shown.
 */
#include "ui/main/application.h"

#include "ui/main/except.h"

#include <QDir>

#include <exception>

namespace qv::ui {

QuorvelApplication::QuorvelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    m_traceDir = QDir::currentPath();
}

bool QuorvelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleUnhandledException(QString::fromUtf8(e.what()), m_traceDir);
    } catch (...) {
        HandleUnhandledException(QStringLiteral("unbekannte Ausnahme"), m_traceDir);
    }
    // A caught exception reports the event as not handled.
    return false;
}

} // namespace qv::ui
