/*
 * Implements the table as an array of lists: the hash modulo the size picks a bucket, whose
 * entries are then compared one by one. Keys and objects are kept as bare pointers, so a key's
 * text must outlive its entry.
 */
#include "status/HashTable.h"

#include <cstring>

std::uint16_t KeyTextHash(const char* key)
{
    std::uint16_t sum = 0;
    // Unsigned bytes keep characters above 127 from being added as negative numbers. Order does
    // not count: "12" and "21" both give 99, which is bucket 2 of 97.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(key); *c; ++c)
        sum = static_cast<std::uint16_t>(sum + *c);
    return sum;
}

int KeyTextCompare(const char* a, const char* b) { return std::strcmp(a, b); }

THashTable::THashTable(int size, THashCompare compare, THashFunction hash)
    : FCompare(compare), FHash(hash), FSize(size < 4 ? 97 : size), FBuckets(static_cast<std::size_t>(FSize))
{
}

THashTable::TBucket* THashTable::BucketOf(const char* key) const
{
    return FBuckets[FHash(key) % static_cast<unsigned>(FSize)].get();
}

THashTable::TBucket::iterator THashTable::Find(TBucket& bucket, const char* key) const
{
    // Without a comparison nothing ever matches, so Add accepts duplicates and lookups give null.
    if (!FCompare)
        return bucket.end();
    for (auto entry = bucket.begin(); entry != bucket.end(); ++entry)
        if (FCompare(entry->Key, key) == 0)
            return entry;
    return bucket.end();
}

void THashTable::Add(const char* key, void* object)
{
    // Without a hash function the entry is dropped silently, whereas the lookups throw.
    if (!FHash)
        return;
    auto& slot = FBuckets[FHash(key) % static_cast<unsigned>(FSize)];
    if (!slot)
        slot = std::make_unique<TBucket>();
    else if (Find(*slot, key) != slot->end())
        throw EHashTableException("Item is all ready in the table.");
    slot->push_back({key, object});
    ++FCount;
}

void* THashTable::LookUp(const char* key) const
{
    if (!FHash)
        throw EHashTableException("Unable to create hash value for current key @ THashTable.LookUp");
    TBucket* bucket = BucketOf(key);
    if (!bucket)
        return nullptr;
    const auto entry = Find(*bucket, key);
    return entry == bucket->end() ? nullptr : entry->Object;
}

void* THashTable::LookUpAndRemove(const char* key)
{
    if (!FHash)
        throw EHashTableException("Unable to create hash value for current key @ THashTable.LookUpAndRemove");
    TBucket* bucket = BucketOf(key);
    if (!bucket)
        return nullptr;
    const auto entry = Find(*bucket, key);
    if (entry == bucket->end())
        return nullptr;
    void* object = entry->Object;
    bucket->erase(entry);
    --FCount;
    return object;
}

void THashTable::Clear()
{
    // The lists themselves stay allocated for reuse, and no key is read, so keys may already be
    // gone.
    for (auto& bucket : FBuckets)
        if (bucket)
            bucket->clear();
    FCount = 0;
}
