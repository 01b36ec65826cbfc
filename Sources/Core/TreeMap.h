#pragma once

#include "Core/String.h"
#include "Core/ZelMemAllocator.h"

#include <cstdint>
#include <new>

namespace zel {

// Key order of the map: CString keys by CString::compare (so an 8-bit and a 32-bit key with
// the same characters are one key), numbers and addresses by value.
template <typename K>
inline int compareTreeKeys(const K& a, const K& b) noexcept
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
inline int compareTreeKeys(const CString& a, const CString& b) { return a.compare(b); }

// Whether a node's key or value came out as a whole copy: a string copied without memory comes
// out empty, and a node under that key would sit out of order and never be found again.
template <typename T>
constexpr bool isWholeCopy(const T&, const T&) noexcept
{
    return true;
}
inline bool isWholeCopy(const CString& copy, const CString& original) noexcept
{
    return copy.length() == original.length();
}

// One entry of a CTreeMap. Each node is one block of the small-object allocator and keeps
// its address for as long as its entry exists, so users may hold on to node pointers.
template <typename K, typename V>
struct CTreeNode {
    static constexpr std::uint32_t kBlack = 0;
    static constexpr std::uint32_t kRed = 1;

    explicit CTreeNode(const K& key) : key(key), value() {}
    CTreeNode(const K& key, const V& value) : key(key), value(value) {}

    CTreeNode* next() noexcept
    {
        if (right)
            return right->leftmost();
        CTreeNode* node = this;
        while (node->parent && node == node->parent->right)
            node = node->parent;
        return node->parent;
    }
    CTreeNode* prev() noexcept
    {
        if (left)
            return left->rightmost();
        CTreeNode* node = this;
        while (node->parent && node == node->parent->left)
            node = node->parent;
        return node->parent;
    }
    CTreeNode* leftmost() noexcept
    {
        CTreeNode* node = this;
        while (node->left)
            node = node->left;
        return node;
    }
    CTreeNode* rightmost() noexcept
    {
        CTreeNode* node = this;
        while (node->right)
            node = node->right;
        return node;
    }

    CTreeNode* left = nullptr;
    CTreeNode* right = nullptr;
    CTreeNode* parent = nullptr;
    std::uint32_t colour = kRed;
    K key;
    V value;
};

// An ordered map stored as a red-black tree, keyed by CString, a signed integer or an
// unsigned 64-bit value (an address or handle). A new entry's value is value-initialised
// (zero for numbers and pointers); destroying an entry runs the key's and the value's
// destructors, so a value type releases what it owns there. No locks, no errors: without
// memory an insertion gives null (operator[] throws) and a copy comes out empty (the
// allocator counts the failure for whoever asks).
template <typename K, typename V>
class CTreeMap {
public:
    using Node = CTreeNode<K, V>;

    CTreeMap() noexcept = default;
    CTreeMap(const CTreeMap& other) { copyFrom(other); }
    CTreeMap(CTreeMap&& other) noexcept : root(other.root), n(other.n)
    {
        other.root = nullptr;
        other.n = 0;
    }
    CTreeMap& operator=(const CTreeMap& other)
    {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    CTreeMap& operator=(CTreeMap&& other) noexcept
    {
        if (this != &other) {
            clear();
            root = other.root;
            n = other.n;
            other.root = nullptr;
            other.n = 0;
        }
        return *this;
    }
    ~CTreeMap()
    {
        if (root)
            destroyNodes(root);
    }

    // The node with the key; a new node, with a value-initialised value, when there was none;
    // null when the memory for it cannot be had.
    Node* findOrInsert(const K& key)
    {
        Node* parent = nullptr;
        int order = 0;
        for (Node* node = root; node;) {
            order = compareTreeKeys(node->key, key);
            if (order == 0)
                return node;
            parent = node;
            node = order < 0 ? node->right : node->left;
        }
        void* block = memAlloc(sizeof(Node));
        if (!block)
            return nullptr;
        Node* node = new (block) Node(key);
        if (!isWholeCopy(node->key, key)) {
            destroyNode(node);
            return nullptr;
        }
        ++n;
        node->parent = parent;
        if (!parent) {
            node->colour = Node::kBlack;
            root = node;
            return node;
        }
        (order < 0 ? parent->right : parent->left) = node;
        insertFixup(node, parent);
        return node;
    }

    // The value under the key, made value-initialised when absent. Without memory for a new
    // entry it throws std::bad_alloc, as the standard maps do: the boundaries that meet the
    // host and the run loop turn it into a refused call.
    V& operator[](const K& key)
    {
        Node* node = findOrInsert(key);
        if (!node)
            throw std::bad_alloc();
        return node->value;
    }

    // Stores the value under the key; false when the memory for a new entry cannot be had.
    [[nodiscard]] bool set(const K& key, const V& value)
    {
        Node* node = findOrInsert(key);
        if (node)
            node->value = value;
        return node != nullptr;
    }

    // The node with the key, or null.
    Node* find(const K& key) const
    {
        for (Node* node = root; node;) {
            const int order = compareTreeKeys(node->key, key);
            if (order == 0)
                return node;
            node = order < 0 ? node->right : node->left;
        }
        return nullptr;
    }


    // Takes the node out, destroys its key and value and frees it. Every other node keeps
    // its address.
    void erase(Node* node)
    {
        removeNode(node);
        destroyNode(node);
        --n;
    }

    // Erases the entry of the key; false when there was none.
    bool erase(const K& key)
    {
        Node* node = find(key);
        if (node)
            erase(node);
        return node != nullptr;
    }

    void clear()
    {
        if (root)
            destroyNodes(root);
        root = nullptr;
        n = 0;
    }

    std::int32_t count() const noexcept { return n; }
    bool isEmpty() const noexcept { return n == 0; }
    Node* getRoot() const noexcept { return root; }
    // The entries in ascending key order run from first() through Node::next(); in
    // descending order from last() through Node::prev().
    Node* first() const noexcept { return root ? root->leftmost() : nullptr; }
    Node* last() const noexcept { return root ? root->rightmost() : nullptr; }

    class Iterator {
    public:
        explicit Iterator(Node* node) noexcept : node(node) {}
        Node& operator*() const noexcept { return *node; }
        Node* operator->() const noexcept { return node; }
        Iterator& operator++() noexcept
        {
            node = node->next();
            return *this;
        }
        bool operator==(const Iterator& other) const noexcept { return node == other.node; }
        bool operator!=(const Iterator& other) const noexcept { return node != other.node; }

    private:
        Node* node;
    };
    Iterator begin() const noexcept { return Iterator(first()); }
    Iterator end() const noexcept { return Iterator(nullptr); }

private:
    static bool isRed(const Node* node) noexcept { return node && node->colour == Node::kRed; }

    // Puts `with` where `node` hangs: under node's parent, or at the root.
    void replaceChild(Node* node, Node* with) noexcept
    {
        Node* parent = node->parent;
        if (!parent)
            root = with;
        else if (parent->left == node)
            parent->left = with;
        else
            parent->right = with;
    }

    void rotateLeft(Node* x) noexcept
    {
        Node* y = x->right;
        x->right = y->left;
        if (y->left)
            y->left->parent = x;
        y->parent = x->parent;
        replaceChild(x, y);
        y->left = x;
        x->parent = y;
    }

    void rotateRight(Node* x) noexcept
    {
        Node* y = x->left;
        x->left = y->right;
        if (y->right)
            y->right->parent = x;
        y->parent = x->parent;
        replaceChild(x, y);
        y->right = x;
        x->parent = y;
    }

    // Restores the red-black invariants after a red node was linked under parent.
    void insertFixup(Node* node, Node* parent) noexcept
    {
        while (parent && parent->colour == Node::kRed) {
            Node* grand = parent->parent; // a red parent is never the root
            const bool parentIsLeft = parent == grand->left;
            Node* uncle = parentIsLeft ? grand->right : grand->left;
            if (isRed(uncle)) {
                parent->colour = Node::kBlack;
                uncle->colour = Node::kBlack;
                if (grand != root)
                    grand->colour = Node::kRed;
                node = grand;
                parent = grand->parent;
                continue;
            }
            if (parentIsLeft && node == parent->right) {
                rotateLeft(parent);
                node = parent;
                parent = node->parent;
            } else if (!parentIsLeft && node == parent->left) {
                rotateRight(parent);
                node = parent;
                parent = node->parent;
            }
            parent->colour = Node::kBlack;
            grand->colour = Node::kRed;
            if (parentIsLeft)
                rotateRight(grand);
            else
                rotateLeft(grand);
            return;
        }
    }

    // Relinks a node and its in-order successor (which has no left child) into each other's
    // places, trading colours; keys and values stay where they are.
    void swapWithSuccessor(Node* node, Node* successor) noexcept
    {
        Node* const successorParent = successor->parent;
        Node* const successorRight = successor->right;

        successor->parent = node->parent;
        replaceChild(node, successor);
        successor->left = node->left;
        successor->left->parent = successor;
        if (successorParent == node) {
            successor->right = node;
            node->parent = successor;
        } else {
            successor->right = node->right;
            successor->right->parent = successor;
            successorParent->left = node;
            node->parent = successorParent;
        }
        node->left = nullptr;
        node->right = successorRight;
        if (successorRight)
            successorRight->parent = node;

        const std::uint32_t colour = node->colour;
        node->colour = successor->colour;
        successor->colour = colour;
    }

    // Takes a node out of the tree and restores the invariants. The black-height fix-up runs
    // with the node still standing in the hole, before it is unlinked.
    void removeNode(Node* node) noexcept
    {
        if (node->left && node->right)
            swapWithSuccessor(node, node->right->leftmost());

        if (node->colour == Node::kBlack)
            removeFixup(node);

        Node* child = node->right ? node->right : node->left;
        replaceChild(node, child);
        if (child) {
            child->parent = node->parent;
            if (!child->parent)
                child->colour = Node::kBlack;
        }
    }

    void removeFixup(Node* hole) noexcept
    {
        while (Node* parent = hole->parent) {
            const bool holeIsLeft = hole == parent->left;
            Node* sibling = holeIsLeft ? parent->right : parent->left;
            if (isRed(sibling)) {
                sibling->colour = Node::kBlack;
                parent->colour = Node::kRed;
                if (holeIsLeft)
                    rotateLeft(parent);
                else
                    rotateRight(parent);
                sibling = holeIsLeft ? parent->right : parent->left;
            }
            if (!isRed(sibling->left) && !isRed(sibling->right)) {
                sibling->colour = Node::kRed;
                if (parent->colour == Node::kBlack) {
                    hole = parent;
                    continue;
                }
                parent->colour = Node::kBlack;
                return;
            }
            if (holeIsLeft && !isRed(sibling->right)) {
                sibling->colour = Node::kRed;
                sibling->left->colour = Node::kBlack;
                rotateRight(sibling);
                sibling = parent->right;
            } else if (!holeIsLeft && !isRed(sibling->left)) {
                sibling->colour = Node::kRed;
                sibling->right->colour = Node::kBlack;
                rotateLeft(sibling);
                sibling = parent->left;
            }
            sibling->colour = parent->colour;
            parent->colour = Node::kBlack;
            if (holeIsLeft) {
                sibling->right->colour = Node::kBlack;
                rotateLeft(parent);
            } else {
                sibling->left->colour = Node::kBlack;
                rotateRight(parent);
            }
            return;
        }
    }

    static void destroyNode(Node* node)
    {
        node->~Node();
        memFree(node);
    }

    // Post-order: both subtrees, then the node itself.
    static void destroyNodes(Node* node)
    {
        if (node->left)
            destroyNodes(node->left);
        if (node->right)
            destroyNodes(node->right);
        destroyNode(node);
    }

    // Becomes a copy of other (this map is empty): the same shape and colours, or, when the
    // memory runs out part-way, empty again.
    void copyFrom(const CTreeMap& other)
    {
        bool complete = true;
        root = other.root ? copyNodes(other.root, nullptr, complete) : nullptr;
        n = other.n;
        if (!complete)
            clear();
    }

    // A copy of the subtree with the same shape and colours; a node that cannot be had is
    // left out and complete becomes false.
    static Node* copyNodes(const Node* src, Node* parent, bool& complete)
    {
        void* block = memAlloc(sizeof(Node));
        if (!block) {
            complete = false;
            return nullptr;
        }
        Node* node = new (block) Node(src->key, src->value);
        if (!isWholeCopy(node->key, src->key) || !isWholeCopy(node->value, src->value)) {
            destroyNode(node);
            complete = false;
            return nullptr;
        }
        node->parent = parent;
        node->colour = src->colour;
        if (src->left)
            node->left = copyNodes(src->left, node, complete);
        if (src->right)
            node->right = copyNodes(src->right, node, complete);
        return node;
    }

    Node* root = nullptr;
    std::int32_t n = 0;
};

// Releases a list of nodes that each refer to a reference-counted packet and own an array:
// the packet loses one reference (plain counter: the owner's lock guards the list) or is
// deleted when this was its last one; then the node is destroyed and freed.
template <typename ListNode>
void releaseNodeList(ListNode*& head)
{
    while (ListNode* node = head) {
        head = node->next;
        if (node->packet->refCount < 2)
            delete node->packet;
        else
            --node->packet->refCount;
        node->~ListNode();
        memFree(node);
    }
}

} // namespace zel
