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
    // append never lets a batch grow past BatchBytes, so this one reservation lasts the batch's
    // whole life.
    return Allocation::reserve(batch, Recorder::BatchBytes, Allocation::Site::Recording);
}
}

RecordingQueue::RecordingQueue(int64_t limitBytes, std::function<void()> wake)
    : m_limitBytes(limitBytes), m_wake(std::move(wake))
{
}

bool RecordingQueue::push(std::vector<uint8_t> &&batch, std::string &whyNot)
{
    return push(std::move(batch), std::string(), whyNot);
}

// Nothing is moved out of batch or times until every check has passed. A failed writing is tested
// before closing, so that the caller gets the writer's own reason.
bool RecordingQueue::push(std::vector<uint8_t> &&batch, std::string &&times, std::string &whyNot)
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
    // Counts the recording's bytes only, not the lines of times. A batch that lands exactly on the
    // limit is taken: with 4 MiB, 64 full batches of 64 KiB may wait and the 65th is refused.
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
    m_batches.push_back({std::move(batch), std::move(times)});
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

void RecordingQueue::run(RecordingFile &file, RecordingFile *times)
{
    while (writeQueued(file, times)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A close with nothing queued must end the wait too, since the next writeQueued is what
        // finishes the file.
        m_changed.wait(lock, [this] { return m_closed || !m_batches.empty(); });
    }
}

bool RecordingQueue::writeQueued(RecordingFile &file, RecordingFile *times)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Keeps finish from running a second time on files already closed.
    if (m_state.done)
        return false;
    // The batches are taken out under the lock and written without it, so
    // that the window's thread can push while the disk works.
    std::vector<Batch> batches;
    batches.swap(m_batches);
    lock.unlock();
    for (const Batch &batch : batches) {
        std::string error;
        // A batch may carry lines of times alone; with no bytes it counts as written and goes
        // straight on to its times.
        const bool written = batch.bytes.empty() || file.append(batch.bytes.data(), batch.bytes.size(), error);
        // The times of bytes the recording holds, never of bytes it lost.
        const bool timesWritten = !written || !times || batch.times.empty()
            || times->append(reinterpret_cast<const uint8_t *>(batch.times.data()), batch.times.size(), error);
        // Taken again after each batch, so that the counts the window's thread reads move batch by
        // batch and an abandon is noticed between two writes.
        lock.lock();
        if (!written || !timesWritten) {
            m_state.failed = true;
            m_state.failure = error;
            // If the bytes were written, the failure can only be that of the times file.
            m_state.timesFailed = written;
            m_batches.clear();
            m_state.waitingBytes = 0;
            finish(file, times, lock);
            return false;
        }
        m_state.writtenBytes += int64_t(batch.bytes.size());
        m_state.waitingBytes -= int64_t(batch.bytes.size());
        if (m_abandoned)
            break;
        lock.unlock();
    }
    // The break above leaves the loop with the lock held, the loop's normal end without it.
    if (!lock.owns_lock())
        lock.lock();
    // Batches pushed during the writing keep a closed queue going: true is returned, and run comes
    // back for them without waiting.
    if (m_abandoned || (m_closed && m_batches.empty())) {
        finish(file, times, lock);
        return false;
    }
    return true;
}

// Expects lock held and returns with it released. The files are finished without it, as a flush
// may be slow, and the times file is finished even when the recording's finish fails.
void RecordingQueue::finish(RecordingFile &file, RecordingFile *times, std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    std::string error;
    std::string timesError;
    const bool finished = file.finish(error);
    const bool timesFinished = !times || times->finish(timesError);
    lock.lock();
    // The first failure stands: an earlier write error is not replaced by one from finishing, and
    // the recording's error goes before the times file's.
    if ((!finished || !timesFinished) && !m_state.failed) {
        m_state.failed = true;
        m_state.failure = finished ? timesError : error;
        m_state.timesFailed = finished;
    }
    m_state.done = true;
    m_changed.notify_all();
    lock.unlock();
    // Called after the lock is released, since the mutex is not recursive and a wake that read
    // state() would block on it.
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

Recorder::Recorder(FailureHandler failed, const char *lineEnd) : m_failed(std::move(failed)), m_lineEnd(lineEnd) {}

Recorder::~Recorder()
{
    if (!m_queue)
        return;
    // Nothing is told any more: what cannot be had is left out.
    if (const std::optional<TimeMark> last = m_marks.finish()) {
        Allocation::attempt(Allocation::Site::Times,
                            [&] { TimesFile::appendMark(m_times, {last->counts[0], last->micros}, m_lineEnd); });
    }
    std::string whyNot;
    if (!m_batch.empty() || !m_times.empty())
        m_queue->push(std::move(m_batch), std::move(m_times), whyNot);
    m_queue->close();
}

void Recorder::start(std::string path, std::shared_ptr<RecordingQueue> queue, int64_t micros)
{
    // Must come before the fields below are set: it still hands over the old batch and files the
    // old path with its queue.
    stop();
    m_path = std::move(path);
    m_queue = std::move(queue);
    m_batch.clear();
    m_recordedBytes = 0;
    m_times.clear();
    m_startMicros = micros;
    m_lastMicros = 0;
    m_marks.clear();
    if (!reserveBatch(m_batch)
        || !Allocation::attempt(Allocation::Site::Times, [this] { TimesFile::appendFirstLine(m_times, m_lineEnd); }))
        fail(WindowTexts::OutOfMemory);
    else
        mark({{0, 0}, 0});
}

void Recorder::stop()
{
    if (!m_queue)
        return;
    // When the line cannot have its memory, writeMark has already gone through fail, which closed
    // the queue and let go of it.
    if (const std::optional<TimeMark> last = m_marks.finish(); last && !writeMark(*last))
        return; // reported
    handOver();
    if (!m_queue)
        return; // the last batch found the writing failed: reported
    m_queue->close();
    // Kept so that poll can still report a failure of the last writes, and unfinished() can give
    // the queue to whoever waits.
    m_finishing.push_back({m_path, m_queue, false});
    m_queue.reset();
}

void Recorder::append(const uint8_t *data, size_t size, int64_t micros, int64_t byteMicros)
{
    if (!m_queue || size == 0)
        return;
    const int64_t bytes = int64_t(size);
    m_recordedBytes += bytes;
    while (size > 0) {
        // Above zero here, because a full batch is handed over at once. With 65,000 bytes held and
        // 1,000 arriving, 536 fill the batch and 464 begin the next.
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
    // After the bytes: a line never goes to the writer before the bytes it
    // gives the time of. Times never go back in the file, whatever the
    // clock did.
    const int64_t at = std::max(micros - m_startMicros, m_lastMicros);
    // When the read's first byte began on the line. For 100 bytes at 100 microseconds each, read
    // at 200,000 after a read at 100,000, that is 190,000: a gap of 90,000, over QuietSpellMicros,
    // so the offset before these bytes gets a mark of its own.
    const int64_t lineStart = std::max(at - bytes * byteMicros, m_lastMicros);
    if ((byteMicros > 0 && lineStart - m_lastMicros > QuietSpellMicros) || (m_breakDue && lineStart > m_lastMicros))
        mark({{m_recordedBytes - bytes, 0}, lineStart});
    m_breakDue = false;
    // The mark before may have failed for lack of memory and ended the recording.
    if (m_queue)
        mark({{m_recordedBytes, 0}, at});
    m_lastMicros = at;
}

void Recorder::handOver()
{
    if (!m_queue || (m_batch.empty() && m_times.empty()))
        return;
    // The room of the next batch first. Without it this batch still goes
    // to the writer, and the recording stops after it.
    std::vector<uint8_t> batch;
    const bool room = reserveBatch(batch);
    batch.swap(m_batch);
    std::string times;
    times.swap(m_times);
    std::string whyNot;
    if (!m_queue->push(std::move(batch), std::move(times), whyNot))
        fail(whyNot);
    else if (!room)
        fail(WindowTexts::OutOfMemory);
}

void Recorder::poll()
{
    if (m_queue) {
        const RecordingQueue::State state = m_queue->state();
        // fail moves the queue to m_finishing as already told, so the loop below drops it later
        // without a second report.
        if (state.failed)
            fail(state.failure, state.timesFailed);
    }
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        const RecordingQueue::State state = it->queue->state();
        if (!state.done) {
            ++it;
            continue;
        }
        // A copy, because the erase destroys the entry whose path the report needs.
        const Finishing finished = *it;
        it = m_finishing.erase(it);
        if (state.failed && !finished.told && m_failed)
            m_failed(state.timesFailed ? TimesFile::pathFor(finished.path) : finished.path, state.failure);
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

// Needs a recording under way, and leaves none: callers that go on afterwards have to look at
// m_queue again. The handler comes last, when isRecording() is already false.
void Recorder::fail(const std::string &reason, bool timesFailed)
{
    // The writer writes what it holds and finishes the file; its own
    // failure, if any comes, is not told again.
    m_queue->close();
    m_finishing.push_back({m_path, m_queue, true});
    m_queue.reset();
    std::vector<uint8_t>().swap(m_batch); // its memory given back
    std::string().swap(m_times);
    m_marks.clear();
    if (m_failed)
        m_failed(timesFailed ? TimesFile::pathFor(m_path) : m_path, reason);
}

// The coalescer may hold a mark back; what add returns is a mark that is now final, and only that
// becomes a line.
void Recorder::mark(const TimeMark &mark)
{
    if (const std::optional<TimeMark> final = m_marks.add(mark))
        writeMark(*final);
}

bool Recorder::writeMark(const TimeMark &mark)
{
    if (Allocation::attempt(Allocation::Site::Times,
                            [&] { TimesFile::appendMark(m_times, {mark.counts[0], mark.micros}, m_lineEnd); }))
        return true;
    fail(WindowTexts::OutOfMemory);
    return false;
}
