/*
 * Turns bursts of project edits into background walks and sorts their results by a generation
 * number. request() stores the project, raises the number and restarts the timer; when the timer
 * fires, startWalk gives a new thread its own copy of that state. The thread leaves its findings
 * in the mailbox and queues collect, which emits them only if their number is still the current
 * one.
 */
#include "ui/PreviewRunner.h"

#include <QElapsedTimer>

#include <exception>

PreviewRunner::PreviewRunner(QObject* parent) : QObject(parent) {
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
    // A collect call may already be queued; with the number raised, it finds no match and emits
    // nothing.
    ++m_generation;
    m_busy = false;
    for (const std::shared_ptr<Walk>& walk : m_walks) {
        walk->stop = true;
        walk->thread.join();
    }
    m_walks.clear();
}

void PreviewRunner::cancelWalk() {
    if (m_walk)
        m_walk->stop = true;
    m_walk.reset();
}

void PreviewRunner::joinEnded() {
    std::erase_if(m_walks, [](const std::shared_ptr<Walk>& walk) {
        if (!walk->done)
            return false;
        walk->thread.join();
        return true;
    });
}

void PreviewRunner::startWalk() {
    joinEnded();
    auto walk = std::make_shared<Walk>();
    m_walk = walk;
    m_walks.push_back(walk);
    // The init-captures copy the members here, on the GUI thread. Read inside the walk instead,
    // they could change under it with the next request.
    walk->thread = std::thread([this, walk, generation = m_generation, project = m_project,
                                outDir = m_outDir, hook = m_walkHook] {
        PreviewUpdate found;
        QElapsedTimer sincePosted;
        sincePosted.start();
        // The runner outlives the walk (it joins it before it goes), so the
        // mailbox is there and the wake-up is delivered or dropped with it.
        // A walk since replaced never overwrites what a newer one left.
        auto post = [&] {
            {
                std::lock_guard<std::mutex> lock(m_mailbox.lock);
                // With generation 5 in the mailbox, walk 4 is turned away while walk 5 may replace
                // its own earlier findings.
                if (generation < m_mailbox.generation)
                    return;
                m_mailbox.update = found;
                m_mailbox.generation = generation;
            }
            QMetaObject::invokeMethod(this, &PreviewRunner::collect, Qt::QueuedConnection);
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
            // The returned totals replace those counted in onFile, which serve the partial
            // updates. If previewProject throws, nothing is assigned and the counted ones go out
            // with the error.
            found.totals =
                previewProject(project, outDir, onFile, [&] { return walk->stop.load(); });
        } catch (const std::exception& e) {
            found.error = QString::fromUtf8(e.what());
        }
        if (!walk->stop) {
            found.finished = true;
            post();
        }
        walk->done = true;
    });
}

void PreviewRunner::collect() {
    std::optional<PreviewUpdate> update;
    {
        std::lock_guard<std::mutex> lock(m_mailbox.lock);
        if (m_mailbox.generation == m_generation)
            update.swap(m_mailbox.update);
    }
    // Taken already by an earlier wake-up, or from a walk since replaced.
    if (!update)
        return;
    if (update->finished) {
        // The walk posts before it sets done, so joinEnded may still pass over it here; a later
        // startWalk or stop() then joins it.
        m_busy = false;
        m_walk.reset();
        joinEnded();
    }
    Q_EMIT updated(*update);
}
