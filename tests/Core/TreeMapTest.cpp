#include "support/AllocationFailure.h"
#include "support/Conversions.h"

#include "Core/Array.h"
#include "Core/TreeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace zel;

namespace {

// Checks the red-black properties, the links and the key order; returns the black height
// of the subtree and adds its nodes to `nodes`.
template <typename K, typename V>
int checkSubtree(const CTreeNode<K, V>* node, const CTreeNode<K, V>* parent, int& nodes)
{
    using Node = CTreeNode<K, V>;
    if (!node)
        return 1;
    ++nodes;
    EXPECT_EQ(node->parent, parent);
    EXPECT_TRUE(node->colour == Node::kRed || node->colour == Node::kBlack);
    const bool redChild = (node->left && node->left->colour == Node::kRed)
        || (node->right && node->right->colour == Node::kRed);
    EXPECT_FALSE(node->colour == Node::kRed && redChild) << "red node with a red child";
    if (node->left) {
        EXPECT_LT(compareTreeKeys(node->left->key, node->key), 0);
    }
    if (node->right) {
        EXPECT_GT(compareTreeKeys(node->right->key, node->key), 0);
    }
    const int leftHeight = checkSubtree(node->left, node, nodes);
    const int rightHeight = checkSubtree(node->right, node, nodes);
    EXPECT_EQ(leftHeight, rightHeight) << "black heights differ";
    return leftHeight + (node->colour == Node::kBlack ? 1 : 0);
}

template <typename K, typename V>
void checkTree(const CTreeMap<K, V>& map)
{
    using Node = CTreeNode<K, V>;
    const Node* root = map.getRoot();
    if (root) {
        EXPECT_EQ(root->colour, Node::kBlack);
    }
    int nodes = 0;
    checkSubtree<K, V>(root, nullptr, nodes);
    EXPECT_EQ(nodes, map.count());
}

template <typename K, typename V>
int heightOf(const CTreeNode<K, V>* node)
{
    return node ? 1 + std::max(heightOf(node->left), heightOf(node->right)) : 0;
}

using test::wideOf;

TEST(TreeMap, FindOrInsert)
{
    CTreeMap<std::int32_t, int> map;
    auto* first = map.findOrInsert(10);
    EXPECT_EQ(first->colour, 0u); // the first node is the black root
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(first->value, 0); // a plain value starts at zero
    first->value = 7;

    EXPECT_EQ(map.findOrInsert(10), first);
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.find(10)->value, 7);
    EXPECT_EQ(map.find(11), nullptr);
    EXPECT_EQ(map.count(), 1);

    auto* second = map.findOrInsert(5);
    EXPECT_EQ(second->colour, 1u); // a new node is red
    EXPECT_EQ(first->left, second);
    map[20] = 3;
    EXPECT_EQ(map.find(20)->value, 3);
    checkTree(map);
}

TEST(TreeMap, StringKeysFormTheExpectedShape)
{
    CTreeMap<CString, CString> map;
    for (const char* key : { "b", "a", "c" })
        map.findOrInsert(key)->value = CString::concat("value of ", CString(key));
    const auto* root = map.getRoot();
    EXPECT_STREQ(root->key.text(), "b");
    EXPECT_STREQ(root->left->key.text(), "a");
    EXPECT_STREQ(root->right->key.text(), "c");
    for (const char* key : { "a", "b", "c" })
        EXPECT_STREQ(map.find(key)->value.text(), CString::concat("value of ", CString(key)).text());
    EXPECT_EQ(map.find("d"), nullptr);
}

TEST(TreeMap, WideAndNarrowKeysAreTheSameKey)
{
    CTreeMap<CString, int> map;
    map.findOrInsert("gain")->value = 1;
    EXPECT_EQ(map.find(wideOf("gain")), map.find("gain"));
    EXPECT_EQ(map.findOrInsert(wideOf("gain"))->value, 1);
    EXPECT_EQ(map.count(), 1);
}

TEST(TreeMap, AscendingInsertsStayBalanced)
{
    CTreeMap<std::int32_t, int> map;
    for (int i = 1; i <= 7; ++i)
        map.findOrInsert(i);
    checkTree(map);
    EXPECT_LE(heightOf(map.getRoot()), int(2 * std::log2(7 + 1)));

    CTreeMap<std::int32_t, int> large;
    for (int i = 0; i < 4095; ++i)
        large.findOrInsert(i);
    checkTree(large);
    EXPECT_LE(heightOf(large.getRoot()), int(2 * std::log2(4095 + 1)));
}

TEST(TreeMap, KeyOrderBySignedness)
{
    CTreeMap<std::int32_t, int> signedMap;
    CTreeMap<std::uint64_t, int> unsignedMap;
    for (std::int32_t key : { 3, -1, 0, -7, 100 }) {
        signedMap.findOrInsert(key);
        unsignedMap.findOrInsert(std::uint64_t(std::int64_t(key)));
    }
    std::vector<std::int64_t> signedOrder, unsignedOrder;
    for (auto& node : signedMap)
        signedOrder.push_back(node.key);
    for (auto& node : unsignedMap)
        unsignedOrder.push_back(std::int64_t(node.key));
    EXPECT_EQ(signedOrder, (std::vector<std::int64_t> { -7, -1, 0, 3, 100 }));
    EXPECT_EQ(unsignedOrder, (std::vector<std::int64_t> { 0, 3, 100, -7, -1 })); // negatives are huge

    std::vector<std::int32_t> descending;
    for (auto* node = signedMap.last(); node; node = node->prev())
        descending.push_back(node->key);
    EXPECT_EQ(descending, (std::vector<std::int32_t> { 100, 3, 0, -1, -7 }));
}

TEST(TreeMap, RemovingANodeWithTwoChildrenKeepsEveryOtherAddress)
{
    CTreeMap<std::int32_t, int> map;
    std::map<int, CTreeNode<std::int32_t, int>*> addresses;
    for (int i = 0; i < 64; ++i) {
        auto* node = map.findOrInsert(i * 3 % 64);
        node->value = i * 3 % 64 + 1000;
        addresses[node->key] = node;
    }
    auto* root = map.getRoot();
    ASSERT_TRUE(root->left && root->right);
    const int removed = root->key;
    const auto* successor = root->right->leftmost();
    const int successorKey = successor->key;

    map.erase(root);
    addresses.erase(removed);
    checkTree(map);
    EXPECT_EQ(map.find(successorKey), successor); // it took the place, not a copy of the key
    for (const auto& [key, node] : addresses) {
        EXPECT_EQ(map.find(key), node) << key;
        EXPECT_EQ(node->value, key + 1000);
    }
    EXPECT_FALSE(map.erase(removed));
    EXPECT_TRUE(map.erase(successorKey));
    EXPECT_EQ(map.count(), 62);
}

TEST(TreeMap, CopyHasTheSameShapeAndColoursAndSharesNoNode)
{
    CTreeMap<CString, CString> source;
    for (int i = 0; i < 50; ++i)
        source.findOrInsert(CString::fromInt(std::int32_t(i * 7 % 50)))->value = CString::fromInt(std::int32_t(i));

    const CTreeMap<CString, CString> copy(source);
    EXPECT_EQ(copy.count(), source.count());
    checkTree(copy);

    // Walk both trees in step: same keys, values, colours and shape, different nodes.
    std::vector<std::pair<const CTreeNode<CString, CString>*, const CTreeNode<CString, CString>*>> pending {
        { source.getRoot(), copy.getRoot() }
    };
    int visited = 0;
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (!a)
            continue;
        ++visited;
        EXPECT_NE(a, b);
        EXPECT_EQ(a->key.compare(b->key), 0);
        EXPECT_EQ(a->value.compare(b->value), 0);
        EXPECT_EQ(a->colour, b->colour);
        EXPECT_NE(a->key.data(), b->key.data());
        pending.push_back({ a->left, b->left });
        pending.push_back({ a->right, b->right });
    }
    EXPECT_EQ(visited, 50);

    CTreeMap<CString, CString> assigned;
    assigned.findOrInsert("old");
    assigned = source;
    EXPECT_EQ(assigned.count(), 50);
    EXPECT_EQ(assigned.find("old"), nullptr);

    const CTreeMap<CString, CString> empty;
    const CTreeMap<CString, CString> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.getRoot(), nullptr);
}

// Memory that runs out at any allocation of an insertion or a copy fails it whole: no entry
// whose key came out empty (it sat where its real key belongs, was never found under that
// key, and outlived what it held), and no copy with a key or value missing.
TEST(TreeMap, AnInsertionOrCopyWithoutMemoryLeavesNoHalfMadeEntry)
{
    // Longer than a string holds in itself, so that each copy takes a block.
    const CString longKey("a key long enough to need a block of its own");
    const CString longValue("a value long enough to need a block of its own");
    CTreeMap<CString, CString> source;
    for (const char* key : { "m", "c", "x" })
        ASSERT_TRUE(source.set(CString::concat(longKey, CString(key)), longValue));

    const auto insert = [&](CTreeMap<CString, CString>& map) { return map.findOrInsert(longKey); };
    CTreeMap<CString, CString> probe(source);
    const std::uint64_t insertions = test::allocationsOf([&] { insert(probe); });
    const std::uint64_t copies = test::allocationsOf([&] { CTreeMap<CString, CString> copy(source); });
    ASSERT_EQ(insertions, 2u) << "the node and its key";
    for (const bool andLater : { false, true }) {
        for (std::uint64_t n = 0; n < insertions; ++n) {
            SCOPED_TRACE(testing::Message() << "insertion, allocation " << n << (andLater ? " and later" : ""));
            CTreeMap<CString, CString> map(source);
            CTreeNode<CString, CString>* node = nullptr;
            {
                test::CAllocationFailure failure(n, andLater);
                node = insert(map);
            }
            EXPECT_EQ(node, nullptr);
            EXPECT_EQ(map.count(), 3);
            checkTree(map);
            ASSERT_NE(insert(map), nullptr) << "memory back, the key goes in";
            EXPECT_EQ(map.find(longKey)->key.compare(longKey), 0);
        }
        for (std::uint64_t n = 0; n < copies; ++n) {
            SCOPED_TRACE(testing::Message() << "copy, allocation " << n << (andLater ? " and later" : ""));
            test::CAllocationFailure failure(n, andLater);
            const CTreeMap<CString, CString> copy(source);
            EXPECT_TRUE(copy.isEmpty());
            EXPECT_EQ(copy.getRoot(), nullptr);
        }
    }
}

// Counts the values alive, to see that clearing and destruction reach every node.
struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
    CString text { "a value long enough to need its own block" };
};

TEST(TreeMap, ClearAndDestructionReleaseEveryEntry)
{
    {
        CTreeMap<CString, Counted> map;
        for (int i = 0; i < 100; ++i)
            map.findOrInsert(CString::fromInt(std::int32_t(i), 40, 10));
        EXPECT_EQ(Counted::alive, 100);
        {
            const CTreeMap<CString, Counted> copy(map);
            EXPECT_EQ(Counted::alive, 200);
        }
        EXPECT_EQ(Counted::alive, 100);
        map.clear();
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(map.count(), 0);
        EXPECT_EQ(map.getRoot(), nullptr);
        for (int i = 0; i < 10; ++i)
            map.findOrInsert(CString::fromInt(std::int32_t(i)));
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(TreeMap, RandomInsertsAndRemovesKeepTheInvariants)
{
    std::mt19937 random(20240611);
    CTreeMap<std::int32_t, std::int32_t> map;
    std::map<std::int32_t, CTreeNode<std::int32_t, std::int32_t>*> model;
    std::uniform_int_distribution<std::int32_t> keys(-300, 300);

    for (int step = 0; step < 4000; ++step) {
        const std::int32_t key = keys(random);
        // Insert more often early on, remove more often later, so the tree grows and shrinks.
        const bool insert = std::uniform_int_distribution<int>(0, 99)(random) < (step < 2000 ? 65 : 35);
        if (insert) {
            auto* node = map.findOrInsert(key);
            if (auto it = model.find(key); it != model.end())
                ASSERT_EQ(node, it->second) << "an existing key gave another node";
            else
                node->value = key * 2;
            model[key] = node;
        } else if (auto* node = map.find(key)) {
            map.erase(node);
            model.erase(key);
        } else {
            ASSERT_EQ(model.count(key), 0u);
        }

        ASSERT_EQ(map.count(), std::int32_t(model.size()));
        checkTree(map);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "after step " << step;
        auto expected = model.begin();
        for (auto& node : map) {
            ASSERT_EQ(&node, expected->second); // in order, at the address it was created at
            ASSERT_EQ(node.value, node.key * 2);
            ++expected;
        }
    }
    while (map.count())
        map.erase(map.getRoot());
    checkTree(map);
}

// A packet of the visualisation lists: a plain reference count and a virtual destructor.
struct Packet {
    virtual ~Packet() { ++destroyed; }
    static inline int destroyed = 0;
    std::int32_t refCount = 1;
};
struct PacketNode {
    PacketNode* next = nullptr;
    Packet* packet = nullptr;
    CArray<std::uint64_t> items;
};

TEST(TreeMap, ReleaseNodeListDropsOneReferencePerNode)
{
    auto* shared = new Packet;
    shared->refCount = 2;
    auto* single = new Packet;

    PacketNode* head = nullptr;
    for (Packet* packet : { single, shared }) {
        auto* node = new (memAlloc(sizeof(PacketNode))) PacketNode;
        node->packet = packet;
        node->items.setCapacity(20); // a block of its own, freed with the node
        node->next = head;
        head = node;
    }
    releaseNodeList(head);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(Packet::destroyed, 1);
    EXPECT_EQ(shared->refCount, 1);
    delete shared;
}

} // namespace
