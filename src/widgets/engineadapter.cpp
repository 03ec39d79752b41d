#include "widgets/engineadapter.h"

#include <QMetaObject>

namespace qv::widgets {

EngineRunner::EngineRunner(QObject* parent)
    : QObject(parent), m_engine(std::make_unique<chess::TMiniMax>())
{
    qRegisterMetaType<chess::EngineResult>();
    // These run on the worker: each posts its own copy to this object's
    // thread. A post to a runner that is being destroyed is dropped with it.
    m_engine->OnStop = [this](chess::TMiniMax&, chess::EngineResult result) {
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)] {
                m_running = false;
                Q_EMIT finished(result);
            },
            Qt::QueuedConnection);
    };
    m_engine->OnTrace = [this](chess::TMiniMax&, const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, line = QString::fromStdString(text)] { Q_EMIT progress(line); },
            Qt::QueuedConnection);
    };
    m_engine->OnSchach = [this](chess::TMiniMax&) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT inCheck(); }, Qt::QueuedConnection);
    };
}

EngineRunner::~EngineRunner()
{
    // Stops the search and joins the worker while this object still exists,
    // so a handler running on the worker never posts to a destroyed object.
    m_engine.reset();
}

bool EngineRunner::start(const chess::TSchachbrett& board, const chess::TZug& zug,
                         const EngineSettings& settings)
{
    if (m_running) return false;
    // Settings are written only between searches: the worker reads them
    // while searching, and the last search's result has been delivered.
    m_engine->English = settings.english;
    if (settings.fischerInfo && settings.fischerInfo->Active) {
        m_fischer = *settings.fischerInfo;
        m_engine->FischerInfo = &m_fischer;
    } else {
        m_engine->FischerInfo = nullptr;
    }
    if (!m_engine->startAnalyse(board, zug, settings.depth)) return false;
    m_running = true;
    return true;
}

void EngineRunner::stop()
{
    m_engine->stop();
}

} // namespace qv::widgets
