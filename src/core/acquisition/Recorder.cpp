// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recorder.h"

#include "Allocation.h"
#include "WindowTexts.h"

#include <algorithm>
#include <utility>

namespace {
// Gives batch room for a whole batch, so that appending to it never
// allocates; false when the memory cannot be had.
bool reserveBatch(std::vector<uint8_t> &batch)
{
    return Allocation::reserve(batch, Recorder::BatchBytes, Allocation::Site::Recording);
}
}

RecordingQueue::RecordingQueue(int64_t limitBytes, std::function<void()> wake)
    : m_limitBytes(limitBytes), m_wake(std::move(wake))
{
}

bool RecordingQueue::push(std::vector<uint8_t> &&batch, std::string &whyNot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state.failed) {
        whyNot = m_state.failure;
        return false;
    }
    if (m_closed) {
        whyNot = "closed";
        return false;
    }
    if (m_state.waitingBytes + int64_t(batch.size()) > m_limitBytes) {
        whyNot = WindowTexts::RecordingBehind;
        return false;
    }
    // The room for one more first, so that a batch is either queued or
    // left with the caller.
    if (m_batches.size() == m_batches.capacity()
        && !Allocation::reserve(m_batches, 2 * m_batches.size() + 1, Allocation::Site::Recording)) {
        whyNot = WindowTexts::OutOfMemory;
        return false;
    }
    m_state.waitingBytes += int64_t(batch.size());
    m_batches.push_back(std::move(batch));
    m_changed.notify_all();
    return true;
}

void RecordingQueue::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

void RecordingQueue::abandon()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_abandoned = true;
    m_batches.clear();
    m_state.waitingBytes = 0;
    m_changed.notify_all();
}

void RecordingQueue::run(RecordingFile &file)
{
    while (writeQueued(file)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_closed || !m_batches.empty(); });
    }
}

bool RecordingQueue::writeQueued(RecordingFile &file)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state.done)
        return false;
    // The batches are taken out under the lock and written without it, so
    // that the window's thread can push while the disk works.
    std::vector<std::vector<uint8_t>> batches;
    batches.swap(m_batches);
    lock.unlock();
    for (const std::vector<uint8_t> &batch : batches) {
        std::string error;
        const bool written = file.append(batch.data(), batch.size(), error);
        lock.lock();
        if (!written) {
            m_state.failed = true;
            m_state.failure = error;
            m_batches.clear();
            m_state.waitingBytes = 0;
            finish(file, lock);
            return false;
        }
        m_state.writtenBytes += int64_t(batch.size());
        m_state.waitingBytes -= int64_t(batch.size());
        if (m_abandoned)
            break;
        lock.unlock();
    }
    if (!lock.owns_lock())
        lock.lock();
    if (m_abandoned || (m_closed && m_batches.empty())) {
        finish(file, lock);
        return false;
    }
    return true;
}

void RecordingQueue::finish(RecordingFile &file, std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    std::string error;
    const bool finished = file.finish(error);
    lock.lock();
    if (!finished && !m_state.failed) {
        m_state.failed = true;
        m_state.failure = error;
    }
    m_state.done = true;
    m_changed.notify_all();
    lock.unlock();
    if (m_wake)
        m_wake();
}

RecordingQueue::State RecordingQueue::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void RecordingQueue::waitUntilDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_state.done; });
}

Recorder::Recorder(FailureHandler failed) : m_failed(std::move(failed)) {}

Recorder::~Recorder()
{
    if (!m_queue)
        return;
    std::string whyNot;
    if (!m_batch.empty())
        m_queue->push(std::move(m_batch), whyNot);
    m_queue->close();
}

void Recorder::start(std::string path, std::shared_ptr<RecordingQueue> queue)
{
    stop();
    m_path = std::move(path);
    m_queue = std::move(queue);
    m_batch.clear();
    m_recordedBytes = 0;
    if (!reserveBatch(m_batch))
        fail(WindowTexts::OutOfMemory);
}

void Recorder::stop()
{
    if (!m_queue)
        return;
    handOver();
    if (!m_queue)
        return; // the last batch found the writing failed: reported
    m_queue->close();
    m_finishing.push_back({m_path, m_queue, false});
    m_queue.reset();
}

void Recorder::append(const uint8_t *data, size_t size)
{
    if (!m_queue)
        return;
    m_recordedBytes += int64_t(size);
    while (size > 0) {
        const size_t room = BatchBytes - m_batch.size();
        const size_t taken = std::min(room, size);
        m_batch.insert(m_batch.end(), data, data + taken);
        data += taken;
        size -= taken;
        if (m_batch.size() == BatchBytes) {
            handOver();
            if (!m_queue)
                return;
        }
    }
}

void Recorder::handOver()
{
    if (!m_queue || m_batch.empty())
        return;
    // The room of the next batch first. Without it this batch still goes
    // to the writer, and the recording stops after it.
    std::vector<uint8_t> batch;
    const bool room = reserveBatch(batch);
    batch.swap(m_batch);
    std::string whyNot;
    if (!m_queue->push(std::move(batch), whyNot))
        fail(whyNot);
    else if (!room)
        fail(WindowTexts::OutOfMemory);
}

void Recorder::poll()
{
    if (m_queue) {
        const RecordingQueue::State state = m_queue->state();
        if (state.failed)
            fail(state.failure);
    }
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        const RecordingQueue::State state = it->queue->state();
        if (!state.done) {
            ++it;
            continue;
        }
        const Finishing finished = *it;
        it = m_finishing.erase(it);
        if (state.failed && !finished.told && m_failed)
            m_failed(finished.path, state.failure);
    }
}

int64_t Recorder::writtenBytes() const
{
    return m_queue ? m_queue->state().writtenBytes : 0;
}

std::vector<std::shared_ptr<RecordingQueue>> Recorder::unfinished() const
{
    std::vector<std::shared_ptr<RecordingQueue>> queues;
    if (m_queue)
        queues.push_back(m_queue);
    for (const Finishing &finishing : m_finishing)
        queues.push_back(finishing.queue);
    return queues;
}

void Recorder::fail(const std::string &reason)
{
    // The writer writes what it holds and finishes the file; its own
    // failure, if any comes, is not told again.
    m_queue->close();
    m_finishing.push_back({m_path, m_queue, true});
    m_queue.reset();
    std::vector<uint8_t>().swap(m_batch); // its memory given back
    if (m_failed)
        m_failed(m_path, reason);
}
