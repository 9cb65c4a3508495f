#pragma once
// A small hash table from text keys to object references, for the views that find their
// columns, pages, groups and widgets by name. It holds references only: the key's characters
// belong to the caller (usually a text field of the object itself) and must stay in place while
// the entry is in the table; the objects are never owned. The bucket count is fixed at creation.

#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class EHashTableException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using THashCompare = int (*)(const char* a, const char* b);
using THashFunction = std::uint16_t (*)(const char* key);

// The sum of the key's 8-bit character codes, kept to 16 bits.
std::uint16_t KeyTextHash(const char* key);
// Ordinal, case-sensitive comparison: 0 when equal, negative when a sorts first.
int KeyTextCompare(const char* a, const char* b);

class THashTable {
public:
    // Sizes below 4 give 97 buckets. Either function may be none.
    THashTable(int size, THashCompare compare, THashFunction hash);

    // Adds the entry; a key already present is refused with EHashTableException.
    void Add(const char* key, void* object);
    void* LookUp(const char* key) const;
    void* LookUpAndRemove(const char* key);
    void Clear();
    int Count() const { return FCount; }
    int Size() const { return FSize; }

private:
    struct TEntry {
        const char* Key;
        void* Object;
    };
    using TBucket = std::list<TEntry>;

    int FCount = 0;
    THashCompare FCompare;
    THashFunction FHash;
    int FSize;
    std::vector<std::unique_ptr<TBucket>> FBuckets; // absent until the first entry lands

    TBucket* BucketOf(const char* key) const;
    // The entry of the key in its bucket, or the bucket's end.
    TBucket::iterator Find(TBucket& bucket, const char* key) const;
};
