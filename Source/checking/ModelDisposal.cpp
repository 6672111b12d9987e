// CModelDisposal: finished page models freed off the crawl loop's thread.
#include "checking/ModelDisposal.h"

#include <algorithm>
#include <utility>

#include "checking/Validator.h"

namespace {

// Set and reset by the crawl loop's thread while no page is checked; the page checks that hand
// roots to it run one at a time, the loop waiting for each.
std::unique_ptr<CModelDisposal> g_disposal;

} // namespace

CModelDisposal::CModelDisposal(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1))
{
    m_thread = std::thread([this] { ThreadMain(); });
}

CModelDisposal::~CModelDisposal()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CModelDisposal::Dispose(std::unique_ptr<CValidator> root)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.size() + m_freeing < m_capacity) {
            m_waiting.push_back(std::move(root));
            m_changed.notify_one();
            return;
        }
    }
    root.reset();
}

void CModelDisposal::ThreadMain()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;
        std::unique_ptr<CValidator> root = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_freeing;
        lock.unlock();
        root.reset();
        lock.lock();
        --m_freeing;
    }
}

void BeginModelDisposal(int threads)
{
    g_disposal.reset();
    if (threads > 1)
        g_disposal = std::make_unique<CModelDisposal>(static_cast<size_t>(threads - 1));
}

void EndModelDisposal()
{
    g_disposal.reset();
}

void DisposePageModel(std::unique_ptr<CValidator> root)
{
    if (g_disposal != nullptr)
        g_disposal->Dispose(std::move(root));
}
