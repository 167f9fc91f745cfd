#include "ui/PreviewRunner.h"

#include <QElapsedTimer>

#include <exception>

PreviewRunner::PreviewRunner(QObject* parent) : QObject(parent) {
    // One walk at a time: a cancelled walk ends at its next file, and the
    // next one starts after it rather than competing with it for the disk.
    m_pool.setMaxThreadCount(1);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &PreviewRunner::startWalk);
}

PreviewRunner::~PreviewRunner() {
    stop();
}

void PreviewRunner::request(const Project& project, const QString& outDir) {
    m_project = project;
    m_outDir = outDir;
    cancelWalk();
    ++m_generation;
    m_busy = true;
    m_debounce.start();
    Q_EMIT started();
}

void PreviewRunner::stop() {
    m_debounce.stop();
    cancelWalk();
    ++m_generation;
    m_busy = false;
    m_pool.waitForDone();
}

void PreviewRunner::cancelWalk() {
    if (m_walk)
        m_walk->stop = true;
    m_walk.reset();
}

void PreviewRunner::startWalk() {
    auto walk = std::make_shared<Walk>();
    m_walk = walk;
    const quint64 generation = m_generation;
    m_pool.start(
        [this, walk, generation, project = m_project, outDir = m_outDir, hook = m_walkHook] {
            PreviewUpdate found;
            QElapsedTimer sincePosted;
            sincePosted.start();
            // The runner outlives every walk (stop() waits for them), so a
            // queued call to it is always delivered or dropped with it.
            auto post = [&] {
                QMetaObject::invokeMethod(
                    this, [this, generation, found] { deliver(generation, found); },
                    Qt::QueuedConnection);
            };
            auto onFile = [&](const PreviewFile& file) {
                if (hook)
                    hook(file);
                if (file.excluded) {
                    ++found.totals.excluded;
                } else {
                    ++found.totals.files;
                    found.totals.bytes += file.size;
                }
                if (found.files.size() < std::size_t(listLimit))
                    found.files.push_back(file);
                if (sincePosted.elapsed() >= 250) {
                    post();
                    sincePosted.restart();
                }
            };
            try {
                found.totals =
                    previewProject(project, outDir, onFile, [&] { return walk->stop.load(); });
            } catch (const std::exception& e) {
                found.error = QString::fromUtf8(e.what());
            }
            if (walk->stop)
                return;
            found.finished = true;
            post();
        });
}

void PreviewRunner::deliver(quint64 generation, const PreviewUpdate& update) {
    if (generation != m_generation)
        return;
    if (update.finished) {
        m_busy = false;
        m_walk.reset();
    }
    Q_EMIT updated(update);
}
