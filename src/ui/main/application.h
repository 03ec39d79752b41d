#pragma once

#include <QApplication>

namespace qv::ui {

// The application object of the client. Qt lets no exception cross the
// event loop, so every event handler runs inside notify's catch: an
// exception is traced and shown, and the program carries on.
class QuorvelApplication : public QApplication {
    Q_OBJECT
public:
    QuorvelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Where the trace of an unhandled exception is saved.
    void setTraceDir(const QString& dir) { m_traceDir = dir; }

private:
    QString m_traceDir;
};

} // namespace qv::ui
