// A keyed ring list: nodes kept in key order (equal keys in arrival order) behind a head node,
// with a stack of spare nodes so that a list filled and emptied every frame does not allocate.
// Classes may derive from CLinkListNode so that the object itself is the node.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>

template <class K, class V, class Less = std::less<K>>
class CLinkListNode {
public:
    CLinkListNode() : key_(), value_(), head_(nullptr), next_(this), prev_(this) {}
    virtual ~CLinkListNode() { Unlink(); }
    CLinkListNode(const CLinkListNode&) = delete;
    CLinkListNode& operator=(const CLinkListNode&) = delete;

    CLinkListNode* GetHead() { return head_ ? head_ : this; }
    CLinkListNode* Next() const { return next_; }
    CLinkListNode* Prev() const { return prev_; }

    // Takes the node out of its ring; a head hands its role to the node after it.
    bool Unlink() {
        if (!head_ && next_ != this) {
            CLinkListNode* newHead = next_;
            newHead->head_ = nullptr;
            for (CLinkListNode* n = newHead->next_; n != this; n = n->next_) n->head_ = newHead;
        }
        prev_->next_ = next_;
        next_->prev_ = prev_;
        next_ = prev_ = this;
        head_ = nullptr;
        return true;
    }

    // Links node directly before this one, in this node's ring.
    void InsertBefore(CLinkListNode* node) {
        if (!node || node == this) return;
        node->Unlink();
        node->prev_ = prev_;
        node->next_ = this;
        prev_->next_ = node;
        prev_ = node;
        node->head_ = GetHead();
    }

    // Stores key in node and links it in key order into this node's ring.
    bool InsertSorted(const K& key, CLinkListNode* node) {
        CLinkListNode* h = GetHead();
        CLinkListNode* c = h->next_;
        Less less;
        while (c != h && !less(key, c->key_)) c = c->next_;
        node->key_ = key;
        if (node == c) return true;
        c->InsertBefore(node);
        return true;
    }

    // First element, walking from the head, whose key equals key; the head is not compared.
    CLinkListNode* Find(const K& key) {
        CLinkListNode* h = GetHead();
        for (CLinkListNode* n = h->next_; n != h; n = n->next_)
            if (n->key_ == key) return n;
        return nullptr;
    }

    std::size_t Count() {
        CLinkListNode* h = GetHead();
        std::size_t count = 0;
        for (CLinkListNode* n = h->next_; n != h; n = n->next_) ++count;
        return count;
    }

    const K& GetKey() const { return key_; }
    void SetKey(const K& key) { key_ = key; }
    V& GetValue() { return value_; }
    const V& GetValue() const { return value_; }
    void SetValue(const V& value) { value_ = value; }

private:
    K key_;
    V value_;
    CLinkListNode* head_;
    CLinkListNode* next_;
    CLinkListNode* prev_;
};

template <class K, class V, class Less = std::less<K>>
class CLinkList {
public:
    using Node = CLinkListNode<K, V, Less>;

    CLinkList() = default;
    virtual ~CLinkList() { FreePool(); }
    CLinkList(const CLinkList&) = delete;
    CLinkList& operator=(const CLinkList&) = delete;

    // Empties the list and replaces the pool by one of count spare nodes (0: no pool).
    bool CreatePool(std::size_t count) {
        FreePool();
        if (count == 0) return true;
        std::unique_ptr<Node*[]> pool(new (std::nothrow) Node*[count]);
        if (!pool) return false;
        for (std::size_t i = 0; i < count; ++i) pool[i] = nullptr;
        pool_ = std::move(pool);
        capacity_ = count;
        for (std::size_t i = 0; i < count; ++i) {
            Node* node = new (std::nothrow) Node();
            if (!node) {
                FreePool();
                return false;
            }
            pool_[poolCount_++] = node;
        }
        return true;
    }

    // The most recently returned spare node, or a new one; null only when allocation fails.
    Node* TakeNode() {
        if (poolCount_ > 0) return pool_[--poolCount_];
        return new (std::nothrow) Node();
    }

    void ReturnNode(Node* node) {
        if (!node) return;
        node->Unlink();
        if (poolCount_ < capacity_)
            pool_[poolCount_++] = node;
        else
            delete node;
    }

    Node* Add(const K& key, const V& value) {
        Node* node = TakeNode();
        if (!node) return nullptr;
        node->SetValue(value);
        head_.InsertSorted(key, node);
        return node;
    }

    Node* FindNode(const K& key) { return head_.Find(key); }

    // Removes node when it is an element of this list; returns what followed it (the head at the
    // end), or null when the node is not in this list.
    Node* Detach(Node* node) {
        for (Node* n = head_.Next(); n != &head_; n = n->Next()) {
            if (n == node) {
                Node* next = n->Next();
                ReturnNode(n);
                return next;
            }
        }
        return nullptr;
    }

    void Clear() {
        while (head_.Next() != &head_) ReturnNode(head_.Next());
    }

    Node* Head() { return &head_; }
    Node* First() { return head_.Next(); }
    std::size_t Count() { return head_.Count(); }
    std::size_t PoolCount() const { return poolCount_; }
    std::size_t PoolCapacity() const { return capacity_; }

private:
    void FreePool() {
        Clear();
        for (std::size_t i = 0; i < poolCount_; ++i) delete pool_[i];
        pool_.reset();
        capacity_ = 0;
        poolCount_ = 0;
    }

    Node head_;
    std::unique_ptr<Node*[]> pool_;
    std::size_t capacity_ = 0;
    std::size_t poolCount_ = 0;
};

// A cache of owned objects on the list; only its destruction is used.
class CDataCache {
public:
    struct SObject {
        virtual ~SObject() = default;
    };
    struct SData {
        SObject* object = nullptr;  // owned
    };

    virtual ~CDataCache() {
        for (auto* n = list_.First(); n != list_.Head(); n = n->Next()) {
            delete n->GetValue().object;
            n->GetValue().object = nullptr;
        }
    }

    CLinkList<unsigned long, SData>& List() { return list_; }

private:
    CLinkList<unsigned long, SData> list_;
};
