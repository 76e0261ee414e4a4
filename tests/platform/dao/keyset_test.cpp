/*
 * Fills a KeyList with push_back and checks that it returns the same ids as a plain vector holding
 * the expected sequence. ExpectSame does the comparing for both tests, reading in several orders.
 * The generators have fixed seeds, so a failure repeats with the same ids.
 */
#include "platform/dao/keyset.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every way of reading the list (forward, backward, jumping) gives back what went in.
void ExpectSame(const zvdao::KeyList& list, const std::vector<long long>& want) {
    // ASSERT_EQ returns from this helper only: a wrong size stops the reads below, but the caller
    // still goes on to its next case.
    ASSERT_EQ(list.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(list[i], want[i]) << "forward at " << i;
    // The unsigned index is tested before it is decremented, so three ids give 2, 1, 0 and an
    // empty vector gives no pass.
    for (std::size_t i = want.size(); i-- > 0;)
        ASSERT_EQ(list[i], want[i]) << "backward at " << i;
    std::mt19937 rng(7);
    for (int n = 0; n < 2000 && !want.empty(); ++n) {
        const std::size_t i = rng() % want.size();
        ASSERT_EQ(list[i], want[i]) << "jump to " << i;
    }
}

TEST(KeyList, GivesBackEveryIdWhateverTheOrder) {
    std::mt19937 rng(42);
    std::vector<long long> shuffled(5000);
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        shuffled[i] = static_cast<long long>(i) + 1;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<long long> gaps, descending, blocks;
    for (long long i = 1; i <= 3000; ++i) {
        gaps.push_back(i * 3);
        descending.push_back(4000 - i);
        // Ids 1 to 99 stay, 100 to 199 become 100100 to 100199, and 200 to 299 stay again.
        blocks.push_back((i / 100) % 2 ? i + 100000 : i); // runs broken every 100 ids
    }
    const struct {
        const char* name;
        std::vector<long long> ids;
    } cases[] = {
        {"one id", {5}},
        {"consecutive", {1, 2, 3, 4, 5, 6}},
        {"runs with gaps", {1, 2, 3, 10, 11, 7, 8, 9, -4, -3}},
        {"repeated id", {2, 2, 2, 3}},
        {"every other id", gaps},
        {"descending", descending},
        {"shuffled (turns plain)", shuffled},
        {"blocks of 100", blocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zvdao::KeyList list;
        for (long long id : c.ids)
            list.push_back(id);
        ExpectSame(list, c.ids);
    }
}

TEST(KeyList, ClearedListStartsAgain) {
    zvdao::KeyList list;
    std::mt19937 rng(3);
    std::vector<long long> ids;
    for (int i = 0; i < 4000; ++i)
        list.push_back(static_cast<long long>(rng() % 100000));
    // The vector ids is still empty here, so only the values 10 to 19 pushed after the clear are
    // expected.
    list.clear();
    EXPECT_TRUE(list.empty());
    for (long long i = 10; i < 20; ++i) {
        list.push_back(i);
        ids.push_back(i);
    }
    ExpectSame(list, ids);
}

} // namespace
