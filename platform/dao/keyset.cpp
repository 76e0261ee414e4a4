#include "platform/dao/keyset.h"

#include <algorithm>

namespace zvdao {

namespace {
// Below this many runs the list stays in runs whatever they cost: small lists
// do not matter, and a sorted table that is mostly in order still gains.
constexpr std::size_t kRunsAlwaysKept = 1024;
} // namespace

void KeyList::clear() {
    m_size = 0;
    m_runs.clear();
    m_runs.shrink_to_fit();
    m_plain.clear();
    m_plain.shrink_to_fit();
    m_isPlain = false;
    m_lastRun = 0;
}

void KeyList::push_back(long long key) {
    if (m_isPlain) {
        m_plain.push_back(key);
        ++m_size;
        return;
    }
    if (m_runs.empty() ||
        key != m_runs.back().first + static_cast<long long>(m_size - m_runs.back().start))
        m_runs.push_back(Run{key, m_size});
    ++m_size;
    // A run takes two ids' room: past half as many runs as ids a vector is smaller.
    if (m_runs.size() > kRunsAlwaysKept && m_runs.size() * 2 > m_size)
        TurnPlain();
}

void KeyList::TurnPlain() {
    std::vector<long long> plain;
    plain.reserve(m_size + m_size / 2);
    for (std::size_t i = 0; i < m_size; ++i)
        plain.push_back((*this)[i]);
    m_plain.swap(plain);
    m_runs.clear();
    m_runs.shrink_to_fit();
    m_isPlain = true;
    m_lastRun = 0;
}

long long KeyList::operator[](std::size_t pos) const {
    if (m_isPlain)
        return m_plain[pos];
    auto covers = [&](std::size_t r) {
        const std::size_t end = r + 1 < m_runs.size() ? m_runs[r + 1].start : m_size;
        return m_runs[r].start <= pos && pos < end;
    };
    if (m_lastRun >= m_runs.size() || !covers(m_lastRun)) {
        if (m_lastRun + 1 < m_runs.size() && covers(m_lastRun + 1))
            ++m_lastRun;
        else {
            auto it = std::upper_bound(m_runs.begin(), m_runs.end(), pos,
                                       [](std::size_t p, const Run& r) { return p < r.start; });
            m_lastRun = std::size_t(it - m_runs.begin()) - 1;
        }
    }
    const Run& run = m_runs[m_lastRun];
    return run.first + static_cast<long long>(pos - run.start);
}

} // namespace zvdao
