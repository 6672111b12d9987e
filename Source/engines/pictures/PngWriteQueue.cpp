// The PNG writes on helper threads.
#include "engines/pictures/PngWriteQueue.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "engines/pictures/PngFile.h"
#include "foundation/Error.h"
#include "platform/SystemProbe.h"

namespace {

constexpr unsigned kMaxHelpers = 4;

// A submitted picture counts as stride × height bytes, so row padding is included.
size_t PictureBytes(const Picture& picture)
{
    return static_cast<size_t>(picture.Stride()) * static_cast<size_t>(picture.Height());
}

} // namespace

// Each helper starts here in Run and sleeps on m_wake until a job or the stop arrives.
CPngWriteQueue::CPngWriteQueue(unsigned helpers, size_t byteLimit) : m_byteLimit(byteLimit)
{
    m_helpers.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { Run(); });
}

CPngWriteQueue::~CPngWriteQueue()
{
    {
        std::unique_lock lock(m_mutex);
        // The destructor waits for the queue to drain, as Finish does, but never throws.
        m_room.wait(lock, [this] { return m_jobs.empty() && m_writing == 0; });
        m_stop = true;
    }
    // Woken with m_stop set and an empty queue, every helper leaves Run and can be joined.
    m_wake.notify_all();
    for (std::thread& helper : m_helpers)
        helper.join();
    // A failure that Finish never threw is deleted here.
    if (m_failure != nullptr)
        DeleteError(m_failure);
}

unsigned CPngWriteQueue::DefaultHelpers()
{
    const unsigned processors = CountUsableProcessors();
    // Example: 8 processors give min(7, 4) = 4 helpers; 1 processor gives 0, so every picture is
    // written inside Submit.
    return std::min(processors > 0 ? processors - 1 : 0U, kMaxHelpers);
}

void CPngWriteQueue::Submit(Picture picture, std::string path)
{
    const size_t bytes = PictureBytes(picture);
    Enqueue(Job{std::move(picture), std::move(path), {}, bytes});
}

void CPngWriteQueue::Submit(std::function<Picture()> draw, size_t bytes, std::string path)
{
    Enqueue(Job{Picture(), std::move(path), std::move(draw), bytes});
}

void CPngWriteQueue::Enqueue(Job job)
{
    // Without helpers the write happens on the calling thread. Once a failure is kept, later
    // pictures are skipped, as with helpers.
    if (m_helpers.empty()) {
        if (m_failure == nullptr)
            m_failure = Write(job);
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        // Submit waits while the job would push the held bytes past the limit. Example: with a
        // limit of 100, 60 held and a job of 50, Submit waits; with 0 held, a job of 500 goes in.
        // A kept failure ends the wait, and the job is dropped.
        m_room.wait(lock, [&] { return m_heldBytes == 0 || m_heldBytes + job.bytes <= m_byteLimit || m_failure; });
        if (m_failure != nullptr)
            return;
        m_heldBytes += job.bytes;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CPngWriteQueue::Finish()
{
    std::unique_lock lock(m_mutex);
    // std::exchange clears the kept failure, so the queue takes jobs again after the throw.
    m_room.wait(lock, [this] { return m_jobs.empty() && m_writing == 0; });
    if (CError* failure = std::exchange(m_failure, nullptr))
        throw failure;
}

void CPngWriteQueue::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // m_writing keeps Finish and the destructor waiting while a job is out of the deque but
        // not yet written.
        ++m_writing;
        // Read under the lock: a job taken after a failure is skipped unwritten, but its bytes are
        // still given back.
        const bool failedBefore = m_failure != nullptr;
        lock.unlock();
        const size_t bytes = job.bytes;
        // The write runs unlocked, so other helpers and Submit carry on.
        CError* failure = failedBefore ? nullptr : Write(job);
        // The picture, path and draw routine are freed before the held bytes drop, so their memory
        // is gone before a waiting Submit admits the next job.
        job = Job();
        lock.lock();
        --m_writing;
        m_heldBytes -= bytes;
        if (failure != nullptr) {
            if (m_failure == nullptr)
                m_failure = failure;
            else
                DeleteError(failure);
            // Pictures not started are not written after a failure.
            for (const Job& dropped : m_jobs)
                m_heldBytes -= dropped.bytes;
            m_jobs.clear();
        }
        // This wakes a Submit waiting for room, and Finish or the destructor waiting for the queue
        // to drain.
        m_room.notify_all();
    }
}

CError* CPngWriteQueue::Write(Job& job) noexcept
{
    try {
        if (job.draw) {
            // The drawing runs here, on the helper thread.
            job.picture = job.draw();
            // What the drawing kept goes before the picture is encoded.
            job.draw = nullptr;
        }
        CPngFile png(job.picture);
        // An Rgb32 picture is mapped to the fixed colours row by row as it is written; an
        // Indexed217 picture is written as it is.
        if (job.picture.Format() == PictureFormat::Rgb32)
            png.WriteInFixedColours();
        png.Save(job.path);
        return nullptr;
    } catch (CError* e) {
        return e;
    } catch (const std::bad_alloc&) {
        return CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    } catch (const std::exception& e) {
        // Other standard exceptions are wrapped in CMsgError. Anything that is neither these nor a
        // CError* would leave a noexcept function and call std::terminate.
        return new CMsgError(e, QV_SOURCE_FILE, __LINE__);
    }
}
